# The fonts carried in the program, prepared at configure time into generated/resources/fonts:
# Font Awesome Free (fetched from npm by scripts/fetch-fonts), its icon-name table, and five
# weights of Debian's JetBrains Mono reduced to a Latin set.
set(OM_FA_DIR ${CMAKE_SOURCE_DIR}/.deps/fontawesome-free-6.5.1)
set(OM_JB_DIR /usr/share/fonts/truetype/jetbrains-mono CACHE PATH "JetBrains Mono font folder")
set(OM_GEN_RES ${CMAKE_BINARY_DIR}/generated/resources)
set(OM_FONT_OUT ${OM_GEN_RES}/fonts)
file(MAKE_DIRECTORY ${OM_FONT_OUT})

if(NOT EXISTS ${OM_FA_DIR}/metadata/icons.yml)
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch-fonts RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "Font Awesome could not be fetched (scripts/fetch-fonts)")
  endif()
endif()

# fonttools comes from Debian's python3-fonttools, which the system interpreter sees.
find_program(OM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT OM_PYTHON)
  find_program(OM_PYTHON NAMES python3 REQUIRED)
endif()

function(om_font_step out)
  set(inputs ${ARGN})
  list(FIND inputs COMMAND at)
  list(SUBLIST inputs 0 ${at} deps)
  math(EXPR from "${at} + 1")
  list(SUBLIST inputs ${from} -1 cmd)
  set(stale FALSE)
  if(NOT EXISTS ${out})
    set(stale TRUE)
  endif()
  foreach(d ${deps})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${d})
    if(${d} IS_NEWER_THAN ${out})
      set(stale TRUE)
    endif()
  endforeach()
  if(stale)
    execute_process(COMMAND ${cmd} RESULT_VARIABLE rc)
    if(rc OR NOT EXISTS ${out})
      message(FATAL_ERROR "Could not make ${out}")
    endif()
  endif()
endfunction()

foreach(face solid-900 regular-400 brands-400)
  set(src ${OM_FA_DIR}/webfonts/fa-${face}.ttf)
  om_font_step(${OM_FONT_OUT}/fa-${face}.ttf ${src}
    COMMAND ${CMAKE_COMMAND} -E copy ${src} ${OM_FONT_OUT}/fa-${face}.ttf)
endforeach()

om_font_step(${OM_FONT_OUT}/fa-names.txt ${OM_FA_DIR}/metadata/icons.yml
  ${CMAKE_SOURCE_DIR}/cmake/fa_names.py
  COMMAND ${OM_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/fa_names.py ${OM_FA_DIR}/metadata/icons.yml
    ${OM_FONT_OUT}/fa-names.txt)

# Basic Latin, Latin-1 and the rest of the Western Windows set (Œ œ Š š Ž ž Ÿ ƒ ˆ ˜), general
# punctuation (dashes, quotes, bullet, ellipsis, per mille, primes, guillemets), fraction slash,
# euro, trade mark, arrows and the minus sign: 229 code points of the font.
set(OM_JB_UNICODES "U+0020-007E,U+00A0-00FF,U+0152-0153,U+0160-0161,U+0178,U+017D-017E,U+0192,U+02C6,U+02DC,U+2010-2027,U+2030-203A,U+2044,U+20AC,U+2122,U+2190-2193,U+2212")
foreach(weight Regular Medium SemiBold Bold ExtraBold)
  set(src ${OM_JB_DIR}/JetBrainsMono-${weight}.ttf)
  if(NOT EXISTS ${src})
    message(FATAL_ERROR "${src} is missing (Debian package fonts-jetbrains-mono)")
  endif()
  om_font_step(${OM_FONT_OUT}/JetBrainsMono-${weight}.ttf ${src} ${CMAKE_SOURCE_DIR}/cmake/fonts.cmake
    COMMAND ${OM_PYTHON} -m fontTools.subset ${src} --unicodes=${OM_JB_UNICODES}
      --layout-features=* --no-hinting --desubroutinize
      --output-file=${OM_FONT_OUT}/JetBrainsMono-${weight}.ttf)
endforeach()
