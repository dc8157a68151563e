# A player-facing library is one source built twice: NAME_c.o with C linkage entry points and
# NAME_cpp.o with C++ linkage ones, each installed under lib/ by that name.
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
        install(FILES $<TARGET_OBJECTS:${target}> DESTINATION lib RENAME ${target}.o COMPONENT ${component})
    endforeach()
endfunction()
