# Builds a file of the repository (a picture) into the program as a byte array.
#
# embed_file(<target> <file> <header> <name>) adds to <target> a source, generated in the build folder
# from <file> whenever the file changes, that defines `const unsigned char <name>[]` with the file's
# bytes and `const size_t <name>Size`, as <header> (an include path) declares them.
function(embed_file target file header name)
    get_filename_component(leaf ${file} NAME)
    set(out ${CMAKE_BINARY_DIR}/embedded/${leaf}.cpp)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${out} -DHEADER=${header} -DNAME=${name}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
        DEPENDS ${file} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
        COMMENT "Embedding ${leaf}"
        VERBATIM)
    target_sources(${target} PRIVATE ${out})
endfunction()

# Run by the command above (cmake -P): writes the source.
if(CMAKE_SCRIPT_MODE_FILE)
    file(READ ${INPUT} hex HEX)
    # Sixteen bytes a line.
    string(REPEAT "[0-9a-f]" 32 line)
    string(REGEX REPLACE "(${line})" "\\1\n    " lines "${hex}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${lines}")
    get_filename_component(leaf ${INPUT} NAME)
    file(WRITE ${OUTPUT}.part
        "// Made from ${leaf} by cmake/embed_file.cmake; not to be edited.\n"
        "#include \"${HEADER}\"\n\n"
        "const unsigned char ${NAME}[] = {\n    ${bytes}\n};\n\n"
        "const size_t ${NAME}Size = sizeof(${NAME});\n")
    file(RENAME ${OUTPUT}.part ${OUTPUT})
endif()
