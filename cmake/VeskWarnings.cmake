# vesk_warnings(target): the project's warning set for its own sources.
function(vesk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()
