# The application's fonts as Qt resources: Geist and Geist Mono from assets/fonts, and the
# flag-emoji font and the tabular-digit font made once per build folder, the first from Debian's
# colour emoji font, the second from Geist's own tabular figures.

set(TOVIK_EMOJI_SOURCE_FONT "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"
  CACHE FILEPATH "Colour emoji font the flag font is cut from (package fonts-noto-color-emoji)")

# An interpreter that has fontTools (Debian's python3-fonttools lives in the system python).
if(NOT TOVIK_FONTTOOLS_PYTHON)
  foreach(candidate IN ITEMS /usr/bin/python3 "${Python3_EXECUTABLE}")
    if(candidate AND EXISTS "${candidate}")
      execute_process(COMMAND "${candidate}" -c "import fontTools"
        RESULT_VARIABLE _fonttools_missing OUTPUT_QUIET ERROR_QUIET)
      if(NOT _fonttools_missing)
        set(TOVIK_FONTTOOLS_PYTHON "${candidate}" CACHE FILEPATH "Python with fontTools")
        break()
      endif()
    endif()
  endforeach()
endif()
if(NOT TOVIK_FONTTOOLS_PYTHON)
  message(FATAL_ERROR "No python3 with fontTools found: install python3-fonttools (scripts/setup.sh)")
endif()
if(NOT EXISTS "${TOVIK_EMOJI_SOURCE_FONT}")
  message(FATAL_ERROR "${TOVIK_EMOJI_SOURCE_FONT} is missing: install fonts-noto-color-emoji (scripts/setup.sh)")
endif()

set(_flag_font "${PROJECT_BINARY_DIR}/fonts/TovikEmojiFlags.ttf")
add_custom_command(
  OUTPUT "${_flag_font}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/fonts"
  COMMAND "${TOVIK_FONTTOOLS_PYTHON}" "${PROJECT_SOURCE_DIR}/scripts/make_flag_font.py"
          "${TOVIK_EMOJI_SOURCE_FONT}" "${_flag_font}"
  DEPENDS "${PROJECT_SOURCE_DIR}/scripts/make_flag_font.py" "${TOVIK_EMOJI_SOURCE_FONT}"
  COMMENT "Making the flag-emoji font"
  VERBATIM)
set_source_files_properties("${_flag_font}" PROPERTIES GENERATED TRUE)

set(_tabular_fonts "")
foreach(_weight IN ITEMS Regular Medium SemiBold Bold)
  set(_tabular_font "${PROJECT_BINARY_DIR}/fonts/TovikTabularDigits-${_weight}.ttf")
  add_custom_command(
    OUTPUT "${_tabular_font}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/fonts"
    COMMAND "${TOVIK_FONTTOOLS_PYTHON}" "${PROJECT_SOURCE_DIR}/scripts/make_tabular_digits_font.py"
            "${PROJECT_SOURCE_DIR}/assets/fonts/Geist-${_weight}.ttf" "${_tabular_font}"
    DEPENDS "${PROJECT_SOURCE_DIR}/scripts/make_tabular_digits_font.py"
            "${PROJECT_SOURCE_DIR}/assets/fonts/Geist-${_weight}.ttf"
    COMMENT "Making the tabular-digit font (${_weight})"
    VERBATIM)
  set_source_files_properties("${_tabular_font}" PROPERTIES GENERATED TRUE)
  list(APPEND _tabular_fonts "${_tabular_font}")
endforeach()

file(GLOB _app_fonts CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/assets/fonts/*.ttf")
# Uncompressed, so the font database reads them in place (see app_fonts.cpp).
qt_add_resources(tovik_theme tovik_fonts PREFIX "/fonts" BASE "${PROJECT_SOURCE_DIR}/assets/fonts"
  OPTIONS -no-compress FILES ${_app_fonts})
qt_add_resources(tovik_theme tovik_flag_font PREFIX "/fonts" BASE "${PROJECT_BINARY_DIR}/fonts"
  OPTIONS -no-compress FILES "${_flag_font}" ${_tabular_fonts})
