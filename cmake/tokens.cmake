# The judge token leads every judge input; the verdict token stands in every verdict line and in the
# checker's verdict prefix. Both are printed with %d as ten digits, so each must be ten decimal digits
# with no leading zero, and fit a signed 32-bit integer.
set(BARSPLIT_JUDGE_TOKEN "1729384650" CACHE STRING
    "Judge token: the first number of every judge input (ten digits, at most 2147483647)")
set(BARSPLIT_VERDICT_TOKEN "${BARSPLIT_JUDGE_TOKEN}" CACHE STRING
    "Verdict token: the number in every verdict line (ten digits, at most 2147483647); defaults to the judge token")

function(barsplit_check_token name)
    set(value "${${name}}")
    set(digit "[0-9]")
    if(NOT value MATCHES "^[1-9]${digit}${digit}${digit}${digit}${digit}${digit}${digit}${digit}${digit}$"
       OR value STRGREATER "2147483647")
        message(FATAL_ERROR
            "${name} is '${value}', but it must be a number of exactly ten decimal digits, not starting "
            "with 0, and at most 2147483647. Pick one such as 1234567890 and configure again with "
            "-D${name}=1234567890.")
    endif()
endfunction()

barsplit_check_token(BARSPLIT_JUDGE_TOKEN)
barsplit_check_token(BARSPLIT_VERDICT_TOKEN)

# The verdict token reaches the sources only masked, so that no object or program holds it as plain
# text or as a plain number; each unmasks it when it prints or compares a verdict line.
set(BARSPLIT_TOKEN_MASK 1540483477)
math(EXPR BARSPLIT_VERDICT_TOKEN_MASKED "${BARSPLIT_VERDICT_TOKEN} ^ ${BARSPLIT_TOKEN_MASK}")

# Gives a target the token definitions: the judge token as it is, the verdict token masked.
function(barsplit_token_definitions target)
    target_compile_definitions(${target} PRIVATE
        BARSPLIT_JUDGE_TOKEN=${BARSPLIT_JUDGE_TOKEN}
        BARSPLIT_VERDICT_TOKEN_MASKED=${BARSPLIT_VERDICT_TOKEN_MASKED}u
        BARSPLIT_TOKEN_MASK=${BARSPLIT_TOKEN_MASK}u)
endfunction()
