# A player-facing library is one source built twice: NAME_c.o with C linkage entry points and
# NAME_cpp.o with C++ linkage ones, staged in lib/ of the build folder and installed under lib/.
#   barsplit_library(NAME COMPONENT SOURCE [CXX_SOURCE FILE] [TOKENS])
# CXX_SOURCE names the file that builds NAME_cpp.o when SOURCE is C; TOKENS gives both objects the
# token definitions.
function(barsplit_library name component source)
    cmake_parse_arguments(PARSE_ARGV 3 arg "TOKENS" "CXX_SOURCE" "")
    foreach(linkage c cpp)
        set(target ${name}_${linkage})
        set(file ${source})
        if(linkage STREQUAL "cpp" AND arg_CXX_SOURCE)
            set(file ${arg_CXX_SOURCE})
        endif()
        add_library(${target} OBJECT ${file})
        target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include)
        # No exceptions and no RTTI: the objects need nothing of the C++ runtime, so a C program links
        # them with the C compiler driver alone.
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
        if(linkage STREQUAL "c")
            target_compile_definitions(${target} PRIVATE BARSPLIT_C_LINKAGE)
        endif()
        if(arg_TOKENS)
            barsplit_token_definitions(${target})
        endif()
        # 32-bit x86 code reaches its data through a PC thunk that GCC emits as a hidden global in a
        # COMDAT group; as a plain local function it leaves the entry points the only globals.
        # Elsewhere there is no such group and no hidden symbol, and the copy is exact.
        set(object ${CMAKE_BINARY_DIR}/lib/${target}.o)
        add_custom_command(OUTPUT ${object}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
            COMMAND ${CMAKE_OBJCOPY} --remove-section=.group --localize-hidden $<TARGET_OBJECTS:${target}> ${object}
            DEPENDS ${target} $<TARGET_OBJECTS:${target}>
            COMMENT "Staging lib/${target}.o")
        add_custom_target(${target}_staged ALL DEPENDS ${object})
        install(FILES ${object} DESTINATION lib COMPONENT ${component})
    endforeach()
endfunction()

# A program of the kit that runs beside a player: no exceptions and no RTTI, and statically linked
# where the build allows, so that a grading system can run it anywhere with nothing but the kernel.
# Installed in bin/, or in DESTINATION.
function(barsplit_program target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESTINATION" "")
    if(NOT arg_DESTINATION)
        set(arg_DESTINATION bin)
    endif()
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
    barsplit_token_definitions(${target})
    if(BARSPLIT_STATIC_PROGRAMS)
        target_link_options(${target} PRIVATE -static)
    endif()
    install(TARGETS ${target} DESTINATION ${arg_DESTINATION} COMPONENT judge)
endfunction()

# The manager's sources: the game and the stub's protocol beside it, and the checker's verdict rules.
function(barsplit_manager target)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/judge ${PROJECT_SOURCE_DIR}/stub
                                                 ${PROJECT_SOURCE_DIR}/checker)
endfunction()

# A program of the kit in the form a contest system runs it: built from SOURCES with DEFINITIONS,
# installed as libexec/barsplit/NAME.
function(barsplit_contest_form name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;DEFINITIONS")
    set(target barsplit-${name})
    add_executable(${target} ${arg_SOURCES})
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} RUNTIME_OUTPUT_DIRECTORY
                                               ${CMAKE_BINARY_DIR}/libexec)
    if(arg_DEFINITIONS)
        target_compile_definitions(${target} PRIVATE ${arg_DEFINITIONS})
    endif()
    barsplit_manager(${target})
    barsplit_program(${target} DESTINATION libexec/barsplit)
endfunction()

# Sources that barsplit-export copies into a task: FILES installed in share/barsplit/NAME/ beside
# `sources`, their names one to a line, the first the one a build script compiles.
function(barsplit_source_set name)
    set(listing "")
    foreach(file ${ARGN})
        get_filename_component(file_name ${file} NAME)
        string(APPEND listing "${file_name}\n")
    endforeach()
    file(WRITE ${CMAKE_BINARY_DIR}/source-sets/${name}/sources "${listing}")
    install(FILES ${ARGN} ${CMAKE_BINARY_DIR}/source-sets/${name}/sources DESTINATION share/barsplit/${name}
            COMPONENT judge)
endfunction()

# Links TARGET with pango and cairo, which lay out and write the exported statement's PDF, when
# BARSPLIT_STATEMENT_PDF is on; configure stops with what to install when they cannot be linked.
function(barsplit_statement_pdf target)
    if(NOT BARSPLIT_STATEMENT_PDF)
        target_compile_definitions(${target} PRIVATE BARSPLIT_STATEMENT_PDF=0)
        return()
    endif()
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
        pkg_check_modules(BARSPLIT_PANGOCAIRO QUIET IMPORTED_TARGET pangocairo cairo-pdf)
    endif()
    if(BARSPLIT_PANGOCAIRO_FOUND)
        include(CheckCXXSourceCompiles)
        set(CMAKE_REQUIRED_LIBRARIES PkgConfig::BARSPLIT_PANGOCAIRO)
        check_cxx_source_compiles("#include <pango/pangocairo.h>
            #include <cairo-pdf.h>
            int main() { return pango_cairo_font_map_get_default() != nullptr; }" BARSPLIT_PANGOCAIRO_LINKS)
    endif()
    if(NOT BARSPLIT_PANGOCAIRO_LINKS)
        message(FATAL_ERROR
            "barsplit-export writes the statement's PDF with pango and cairo, which this build cannot "
            "link. On Debian install them with: apt-get install libpango1.0-dev libcairo2-dev pkgconf "
            "fonts-dejavu-core. Or configure with -DBARSPLIT_STATEMENT_PDF=OFF to build an export that "
            "writes no PDF.")
    endif()
    target_link_libraries(${target} PRIVATE PkgConfig::BARSPLIT_PANGOCAIRO)
    target_compile_definitions(${target} PRIVATE BARSPLIT_STATEMENT_PDF=1)
endfunction()

# The imported target barsplit::NAME of a library that the tools link: the library LIBRARY and the
# folder that holds HEADER (a path under an include folder), found for the kit's word size. Configure
# stops and names the Debian PACKAGE when either is missing; WHAT says which tools need it.
function(barsplit_tool_library name library header package what)
    string(TOUPPER ${name} variable)
    find_library(BARSPLIT_${variable} NAMES ${library})
    find_path(BARSPLIT_${variable}_INCLUDE ${header})
    # A place given that holds neither is as good as none found.
    if(NOT EXISTS "${BARSPLIT_${variable}}" OR NOT EXISTS "${BARSPLIT_${variable}_INCLUDE}/${header}")
        message(FATAL_ERROR "${what}, whose library and header were not found: install "
                            "the Debian package ${package} (${package}:i386 for the 32-bit kit), or give their "
                            "places in BARSPLIT_${variable} and BARSPLIT_${variable}_INCLUDE")
    endif()
    add_library(barsplit::${name} UNKNOWN IMPORTED)
    set_target_properties(barsplit::${name} PROPERTIES IMPORTED_LOCATION ${BARSPLIT_${variable}}
                                                       INTERFACE_INCLUDE_DIRECTORIES ${BARSPLIT_${variable}_INCLUDE})
endfunction()
