# The settings file has one writer. Outside comments, only the preferences store, the notes'
# kept-aside file (a QSettings on a file of its own), the settings file's helpers that open,
# repair and write it (services/SettingsFile, SettingsSaveCheck, which the store calls), and the two
# places that open it at start and hand it to the store (shell/AppDelegate, the state's
# environment) name QSettings; and only models/SettingsKeys.h spells a key ("Wendlark.<name>").
set(may_name_qsettings
  models/PreferencesStore.h models/PreferencesStore.cpp models/PreferencesStoreNotes.cpp
  models/PreferencesStoreWriting.cpp models/PreferencesStoreTabs.cpp models/PreferencesStorePhones.cpp
  models/NotesKeptFile.cpp
  services/SettingsFile.h services/SettingsFile.cpp
  services/SettingsSaveCheck.h services/SettingsSaveCheck.cpp
  shell/AppDelegate.h shell/AppDelegate.cpp state/LarkStateEnvironment.h)
set(may_spell_keys models/SettingsKeys.h)

file(GLOB_RECURSE sources RELATIVE ${APP_DIR} ${SRC_DIR}/*.h ${SRC_DIR}/*.cpp)
set(failures "")
foreach(source ${sources})
  string(REGEX REPLACE "^(\\.\\./)+" "" shown ${source})
  file(STRINGS ${APP_DIR}/${source} lines)
  foreach(line ${lines})
    string(REGEX REPLACE "//.*$" "" code "${line}")
    if(code MATCHES "(^|[^A-Za-z0-9_])QSettings([^A-Za-z0-9_]|$)")
      list(FIND may_name_qsettings ${source} allowed)
      if(allowed EQUAL -1)
        string(APPEND failures "\n  ${shown}: QSettings: ${line}")
      endif()
    endif()
    if(code MATCHES "\"Wendlark\\.[A-Za-z]")
      list(FIND may_spell_keys ${source} allowed)
      if(allowed EQUAL -1)
        string(APPEND failures "\n  ${shown}: a settings key spelt out: ${line}")
      endif()
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "the settings file is reached past its one writer:${failures}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources: QSettings only in the preferences store and its helpers")
