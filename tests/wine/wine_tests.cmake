# The Windows tests, run by ctest on the build machine under Wine on a
# virtual screen; each in a copy of one Wine prefix made per build folder.
set(TARNEL_WINE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/wine)
set(TARNEL_WINE_ENV TARNEL_WINE_TEMPLATE=${PROJECT_BINARY_DIR}/wine-prefix)
set(XRUN ${CMAKE_CURRENT_SOURCE_DIR}/xrun.sh)

add_test(NAME wine_gui COMMAND ${XRUN} bash ${TARNEL_WINE_DIR}/run.sh $<TARGET_FILE:tarnel_tests>)
add_test(NAME wine_smoke COMMAND ${XRUN} bash ${TARNEL_WINE_DIR}/smoke.sh $<TARGET_FILE:tarnel>)
set_tests_properties(wine_gui wine_smoke PROPERTIES ENVIRONMENT "${TARNEL_WINE_ENV}" TIMEOUT 900)
