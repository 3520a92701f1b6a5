# The Windows tests, run by ctest on the build machine under Wine on a
# virtual screen; each in a copy of one Wine prefix made per build folder.
set(TARNEL_WINE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/wine)
set(TARNEL_WINE_ENV TARNEL_WINE_TEMPLATE=${PROJECT_BINARY_DIR}/wine-prefix)
set(XRUN ${CMAKE_CURRENT_SOURCE_DIR}/xrun.sh)

# Left out here, as they look at what differs in wxWidgets or the system,
# not in tarnel:
# - the progress dialog's texts read from a wx window: on Windows the
#   dialog is the system's task dialog, run by a thread of its own;
# - the unreadable files, whose read error is Linux's /proc/self/mem (an
#   empty file seen from Wine, and no file on Windows);
# - the columns after the font commands and a new file, held against a
#   plain wxGrid that no font command widens: in Wine's label font the
#   labels "I" and "J" are narrower than the least column width, so a load
#   keeps those two columns as they were (docs/windows.md), which in tarnel
#   is as the font command widened them, and in the plain grid 120 pixels.
set(TARNEL_WINE_SKIP
  ExactLoadTest.AfterTheFontCommandsRowsMeasureTheNewFont
  ProgressTest.LongReadsAndWritesShowTheFileAndTheLineAndCloseAfter
  ProgressTest.ALargeFileShowsTheDialog*
  ProgressTest.ALargeTableShowsTheDialog*
  ProgressTest.ASumShowsItsDialogOnlyAfterTheDelay
)
string(REPLACE ";" ":" TARNEL_WINE_SKIP "${TARNEL_WINE_SKIP}")
set(TARNEL_WINE_UNIT_SKIP
  ReaderTest.UnreadableFileChangesNothing
)
string(REPLACE ";" ":" TARNEL_WINE_UNIT_SKIP "${TARNEL_WINE_UNIT_SKIP}")
# The unit suite needs no screen, but Wine's own start-up wants one.
add_test(NAME wine_unit COMMAND ${XRUN} bash ${TARNEL_WINE_DIR}/run.sh $<TARGET_FILE:tarnel_unit>
                                --gtest_filter=-${TARNEL_WINE_UNIT_SKIP})
add_test(NAME wine_gui COMMAND ${XRUN} bash ${TARNEL_WINE_DIR}/run.sh $<TARGET_FILE:tarnel_tests>
                                --gtest_filter=-${TARNEL_WINE_SKIP})
add_test(NAME wine_smoke COMMAND ${XRUN} bash ${TARNEL_WINE_DIR}/smoke.sh $<TARGET_FILE:tarnel>)
set_tests_properties(wine_unit wine_gui wine_smoke PROPERTIES ENVIRONMENT "${TARNEL_WINE_ENV}" TIMEOUT 900)
