# The document layer's sources, for the program and the fuzz targets alike:
# paths from the project's root.
set(TARNEL_DOCUMENT_SOURCES
  src/document/xqFileDB.cpp
  src/document/format/xqByteClass.cpp
  src/document/format/xqCsvFormat.cpp
  src/document/format/xqCsvScan.cpp
  src/document/format/xqFileForm.cpp
  src/document/format/xqTextCodec.cpp
  src/document/journal/xqJournal.cpp
  src/document/save/xqSafeSave.cpp
  src/document/sums/xqSumKernel.cpp
  src/document/sums/xqSumNumber.cpp
  src/document/sums/xqSums.cpp
  src/document/table/xqBlock.cpp
  src/document/table/xqBlockText.cpp
  src/document/table/xqCount.cpp
  src/document/table/xqTableModel.cpp
  src/document/table/xqTableModel_blocks.cpp
  src/document/table/xqTableModel_save.cpp
)
if(WIN32)
  list(APPEND TARNEL_DOCUMENT_SOURCES src/document/system/xqPlatform_win.cpp
       src/document/journal/xqJournalFile_win.cpp)
else()
  list(APPEND TARNEL_DOCUMENT_SOURCES src/document/system/xqPlatform_posix.cpp src/document/system/xqMapLease.cpp
       src/document/journal/xqJournalFile_posix.cpp)
endif()
list(TRANSFORM TARNEL_DOCUMENT_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
