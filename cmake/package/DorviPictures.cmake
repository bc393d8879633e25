# dorvi_add_pictures(TARGET [PICTURES file...] [DIRECTORY dir] [PRESET name]
#                    [FORMAT c|bin|png] [OPTIONS arg...] [OUTPUT_DIR dir])
#
# Converts the pictures for TARGET in one call of dorvi-convert (its start-up
# paid once) into OUTPUT_DIR (default: dorvi-pictures/TARGET in the current
# binary folder), which goes on TARGET's include path: pictures/logo.png
# becomes logo.inc (logo.bin, logo.png with FORMAT), the array `logo`.
# DIRECTORY adds every picture in that folder (BMP, JPEG, PNG, TIFF, GIF,
# WebP, icon files). The names are given to the converter relative to the
# current source folder, so the files do not depend on where the checkout
# lies. The pictures are converted again when one of them, the options or the
# converter change, and never otherwise.
include_guard(GLOBAL)

function(dorvi_add_pictures target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIRECTORY;PRESET;FORMAT;OUTPUT_DIR" "PICTURES;OPTIONS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "dorvi_add_pictures: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "dorvi_add_pictures: ${target} is no target")
  endif()
  if(NOT TARGET Dorvi::convert)
    message(FATAL_ERROR "dorvi_add_pictures: find_package(Dorvi) first")
  endif()

  set(pictures ${arg_PICTURES})
  if(arg_DIRECTORY)
    set(patterns "")
    foreach(ext bmp dib jpg jpeg jpe jfif png tif tiff gif webp ico)
      string(TOUPPER ${ext} EXT)
      list(APPEND patterns ${arg_DIRECTORY}/*.${ext} ${arg_DIRECTORY}/*.${EXT})
    endforeach()
    file(GLOB found CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${patterns})
    list(SORT found)
    list(APPEND pictures ${found})
  endif()
  list(REMOVE_DUPLICATES pictures)
  if(NOT pictures)
    message(FATAL_ERROR "dorvi_add_pictures: ${target} has no pictures (PICTURES or DIRECTORY)")
  endif()

  set(format c)
  if(arg_FORMAT)
    set(format ${arg_FORMAT})
  endif()
  if(format STREQUAL "c")
    set(extension .inc)
  elseif(format STREQUAL "bin")
    set(extension .bin)
  elseif(format STREQUAL "png")
    set(extension .png)
  else()
    message(FATAL_ERROR "dorvi_add_pictures: FORMAT ${format} is none of c, bin, png")
  endif()
  set(out ${arg_OUTPUT_DIR})
  if(NOT out)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/dorvi-pictures/${target})
  endif()
  file(MAKE_DIRECTORY ${out})

  # Each output is BaseName (the file name up to its first ".") and the
  # extension, as dorvi-convert -d names it; two pictures of one BaseName
  # would write one file.
  set(outputs "")
  set(inputs "")
  set(names "")
  foreach(picture IN LISTS pictures)
    cmake_path(GET picture FILENAME name)
    string(FIND "${name}" "." dot)
    if(dot GREATER -1)
      string(SUBSTRING "${name}" 0 ${dot} name)
    endif()
    if(name IN_LIST names)
      message(FATAL_ERROR "dorvi_add_pictures: two pictures of ${target} are called ${name}: ${pictures}")
    endif()
    list(APPEND names ${name})
    list(APPEND outputs ${out}/${name}${extension})
    cmake_path(ABSOLUTE_PATH picture BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE absolute)
    list(APPEND inputs ${absolute})
  endforeach()

  set(args "")
  if(arg_PRESET)
    list(APPEND args --preset ${arg_PRESET})
  endif()
  if(arg_FORMAT)
    list(APPEND args --format ${arg_FORMAT})
  endif()
  list(APPEND args ${arg_OPTIONS})
  # The options in a file that changes only when they do: make does not see
  # a changed command line, but it sees this file's time.
  set(stamp ${out}/.dorvi-options)
  string(REPLACE ";" "\n" listed "${args}")
  file(WRITE ${stamp}.new "${listed}\n")
  file(COPY_FILE ${stamp}.new ${stamp} ONLY_IF_DIFFERENT)
  file(REMOVE ${stamp}.new)

  list(LENGTH pictures count)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND Dorvi::convert ${args} -d ${out} -- ${pictures}
    DEPENDS ${inputs} ${stamp} $<TARGET_FILE:Dorvi::convert>
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "Converting ${count} pictures for ${target} with dorvi-convert"
    VERBATIM)
  add_custom_target(${target}_dorvi_pictures DEPENDS ${outputs})
  add_dependencies(${target} ${target}_dorvi_pictures)
  target_include_directories(${target} PRIVATE ${out})
  # Sources may list them too, and a clean removes them.
  set_source_files_properties(${outputs} PROPERTIES GENERATED TRUE)
endfunction()
