# A player-facing library is one source built twice: NAME_c.o with C linkage entry points and
# NAME_cpp.o with C++ linkage ones, staged in lib/ of the build folder and installed under lib/.
function(barsplit_library name source component)
    foreach(linkage c cpp)
        set(target ${name}_${linkage})
        add_library(${target} OBJECT ${source})
        target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/include)
        # No exceptions and no RTTI: the objects need nothing of the C++ runtime, so a C program links
        # them with the C compiler driver alone.
        target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
        if(linkage STREQUAL "c")
            target_compile_definitions(${target} PRIVATE BARSPLIT_C_LINKAGE)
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
