# Warnings for the project's own targets. Third-party headers come in as system includes, so
# their warnings stay out of our build log.
function(qv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
