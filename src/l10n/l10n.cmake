# The typed message catalogue is generated from the message data files at build time, so a key
# used in code but missing from the English file fails to compile.

set(_l10n_dir "${PROJECT_SOURCE_DIR}/src/l10n")
set(_l10n_out "${PROJECT_BINARY_DIR}/src/l10n")
set(_l10n_languages en fa ru zh zh_Hant)

set(_l10n_inputs "")
set(_l10n_arguments "")
set(_l10n_outputs "${_l10n_out}/app_localizations.h" "${_l10n_out}/app_localizations.cpp")
foreach(language IN LISTS _l10n_languages)
  list(APPEND _l10n_inputs "${_l10n_dir}/messages_${language}.json")
  list(APPEND _l10n_arguments "${language}=${_l10n_dir}/messages_${language}.json")
  string(TOLOWER "${language}" lower)
  list(APPEND _l10n_outputs "${_l10n_out}/app_localizations_${lower}.cpp")
endforeach()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(
  OUTPUT ${_l10n_outputs}
  COMMAND Python3::Interpreter "${_l10n_dir}/generate_app_localizations.py" "${_l10n_out}" ${_l10n_arguments}
  DEPENDS "${_l10n_dir}/generate_app_localizations.py" ${_l10n_inputs}
  COMMENT "Generating the message catalogue"
  VERBATIM)
target_sources(tovik_l10n PRIVATE ${_l10n_outputs})
