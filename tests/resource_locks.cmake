# Read by CTest after the suites' discovered tests: what each test holds
# that a test running beside it could also want.
#
# The providers' sign-in callbacks listen on fixed ports of this machine
# (Claude 54545, Codex 1455); a test that starts such a sign-in holds that
# port's lock, and no other. That lock holds within one CTest; the test
# itself also holds the port's lock file (testing_support::CallbackPorts), so
# a second run beside this one takes turns with it too. Tests that run the real app with WebKit use
# several processes at once (the app, its web and network processes, an X
# server), those with a real panel one more; PROCESSORS keeps a parallel run
# from putting more of them on the machine than it has cores for.

set(claude_port_tests
  "^ClaudeSignIn\\."
  "^PastedCode\\."
  "^RealBrowser\\."
  "^BrowserSignIn\\.(ABrowserThatNeverReturnsTimesOut|ANewSignInEndsTheWaitingOneAndFreesItsPort|ASessionIsFinishedOnce)$"
  "^HarnessSignIn\\.(TheTestReadsTheOpenedAddressAndPlaysTheBrowser|PollsCanRunWithoutSleeping)$"
  "^SignInOnThePage\\.(ThroughTheBrowserToANewCard|APastedCodeFinishesTheSignIn|ARefusalShowsTheProvidersAnswerInTheDialog|TheLinkOpensTheSignInPageAgainAndNothingElse)$")
set(codex_port_tests
  "^CodexSignIn\\."
  "^BrowserSignIn\\.ACodexCallbackWithoutTheStateIsRefused$"
  "^HarnessSignIn\\.ABrowserThatCannotOpenEndsTheStartAndFreesThePort$")
set(both_ports_tests
  "^BrowserSignIn\\.(StartingTheSameProviderAgainEndsItsOwnSignInFirst|CancellingEndsTheWaitAndNeverFails|ABusyPortFailsTheStartAndLeavesTheOtherSignInAlone)$")
set(app_and_webkit_tests
  "^DesktopSession\\."
  "^PageInTheApp\\."
  "^SignInOnThePage\\."
  "^PageScreenshots\\."
  "^PopoverFromTray\\."
  "^SelfUpdateInPage\\."
  "^SettingsTraySwitch\\."
  "^HostRequests\\."
  "^Bridge\\."
  "^InstalledForm\\.TheInstalledProgramsWindowsCarryTheEntrysClass$")
set(app_and_panel_tests
  "PanelSession\\."
  "TrayPanel\\."
  "^TraySession\\.")

function(pelso_matches name patterns result)
  set(${result} FALSE PARENT_SCOPE)
  foreach(pattern IN LISTS ${patterns})
    if(name MATCHES "${pattern}")
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

foreach(name IN LISTS test_signin_TESTS test_gtk_TESTS)
  set(locks)
  pelso_matches("${name}" claude_port_tests claude)
  pelso_matches("${name}" codex_port_tests codex)
  pelso_matches("${name}" both_ports_tests both)
  if(claude OR both)
    list(APPEND locks callback_port_54545)
  endif()
  if(codex OR both)
    list(APPEND locks callback_port_1455)
  endif()
  if(locks)
    set_tests_properties("${name}" PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
  pelso_matches("${name}" app_and_webkit_tests app)
  pelso_matches("${name}" app_and_panel_tests panel)
  if(panel)
    set_tests_properties("${name}" PROPERTIES PROCESSORS 3)
  elseif(app)
    set_tests_properties("${name}" PROPERTIES PROCESSORS 2)
  endif()
endforeach()
