# Suites that need a program from outside the tree (node, clang++, xdg-open,
# PostgreSQL 15) find it here. A developer's build without it leaves the suite
# out with a note; with KESTROVA_ALL_SUITES on (./test turns it on) the
# configuration fails instead, so a suite cannot drop out of the run unseen.
option(KESTROVA_ALL_SUITES "Fail the configuration when a test suite's tool is missing" OFF)

# kestrova_suite_needs(<suite> <what> <found>): <found> is TRUE when <what> is there.
function(kestrova_suite_needs suite what found)
  if(found)
    return()
  endif()
  if(KESTROVA_ALL_SUITES)
    message(FATAL_ERROR "${suite} needs ${what}, which was not found (scripts/install-deps installs it)")
  endif()
  message(STATUS "${suite}: ${what} not found, left out")
endfunction()

# kestrova_test_tool(<var> <suite> <program>): finds <program> into <var>.
function(kestrova_test_tool var suite program)
  find_program(${var} ${program})
  if(${var})
    set(found TRUE)
  else()
    set(found FALSE)
  endif()
  kestrova_suite_needs(${suite} ${program} ${found})
endfunction()
