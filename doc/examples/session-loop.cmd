@echo off
rem session-loop.cmd: runs a FidoNet mailer in DOSBox on Windows, and VASK
rem after every mail session: session-loop.sh for Windows, with the same
rem variables, commands and decisions (see there, and doc/emulator.md).
rem
rem A program inside DOSBox cannot start a Windows program, so the mailer's
rem batch file cannot call VASK:
rem
rem   1. Set the mailer to exit after every mail session, and end the
rem      [autoexec] section of DOSBox's .conf (see dosbox.conf beside this
rem      file) with EXIT after the mailer's line, so that DOSBox quits when
rem      the mailer exits.
rem   2. Run this file in place of DOSBox. It starts DOSBox; when DOSBox has
rem      quit, it runs VASK, branches on its exit level and starts DOSBox
rem      again.
rem
rem Set the variables below, and the commands in the section after them, or
rem give any of them in the environment, which wins:
rem
rem   session-loop.cmd
rem   set MAX_SESSIONS=1
rem   set STOP_ON_FAILURE=no
rem
rem A session is a new last record in the mailer's history files
rem (INBOUND.HIS, OUTBOUND.HIS): "vask-station session-stamp" reads the last
rem records of each, as VASK reads them, and tells whether there is one that
rem VASK has not finished. A history that the mailer trimmed or emptied holds
rem no new last record, and so no session.
rem
rem The loop ends when STOP_FILE exists before DOSBox is started; when DOSBox
rem quits without a session, unless ON_NO_SESSION is set and succeeds (a
rem failing ON_NO_SESSION ends the loop with 1); after MAX_SESSIONS
rem sessions, when that is not 0; and on a failure: when DOSBox ends with a
rem status other than 0; when VASK fails and STOP_ON_FAILURE is yes, or when
rem it has failed 1 + MAX_RETRIES times in a row for one session; when the
rem history gained more than one session since VASK last finished one (one
rem run of VASK judges only the last: all are held, VASK is not run, nothing
rem is tossed); when the history or VASKLOOP.STA cannot be read (a mistyped
rem or unset FD, a history file with a record cut short); when VASKLOOP.STA
rem cannot be written or does not read back as written; and before the
rem first start, when DOSBox's configuration file is missing or its
rem [autoexec] section does not end with EXIT. Every stop on a failure runs
rem ON_FAILURE, and says why. The loop ends with 0 on a stop file,
rem MAX_SESSIONS, or an exit without a session and no ON_NO_SESSION; with
rem DOSBox's status when that is not 0; and with 1 otherwise.
rem
rem Sessions VASK has not finished are never left behind: VASKLOOP.STA, beside
rem the history files, holds one line, the stamp of the last record of each
rem history file (its session time, remote and bytes received) when VASK
rem last finished a session without a failure. Before every start of
rem DOSBox, a session the stamp has not seen is one VASK has not finished:
rem VASK is run for it first, and the loop branches on it as after any
rem session. With no VASKLOOP.STA yet, the inbound directory tells: when it
rem holds new files, VASK is run for the last session first (the loop says
rem what "vask-station check" foresees of that run); when it holds none, the
rem station is taken as settled, and the present stamp is written there
rem without a run.
rem
rem VASK takes a drive letter as the system's own unless VASK_DRIVE_X maps
rem it: SETUP.FD's C:\FD\MAIL\ is then the folder C:\FD\MAIL. So either
rem DOSBox mounts the host's C:\ as its drive C: (mount c c:\), and FD and
rem MAILER_DIR are both C:\FD; or each drive DOSBox mounts is mapped to its
rem folder before the loop starts (set VASK_DRIVE_C=D:\DOSBOX\C), FD stays
rem as DOS has it and MAILER_DIR is the folder it maps to.
rem
rem cmd has no empty variables: a variable with a default below is left out
rem by editing its line.
rem
rem This file keeps CR LF line ends: cmd finds its labels by seeking in the
rem file, and misses some in a file whose lines end with LF alone.

setlocal EnableExtensions DisableDelayedExpansion
set "loop_file=%~f0"

rem DOSBox's command line, run by cmd once a session.
if not defined EMULATOR set "EMULATOR="C:\Program Files (x86)\DOSBox-0.74-3\DOSBox.exe" -conf C:\FD\dosbox.conf -noconsole"
rem Its configuration files, checked before the first start: by default the
rem files after -conf in EMULATOR.
rem set "EMULATOR_CONF=C:\FD\dosbox.conf"
rem DOSBox's sound library opens no sound device with this.
if not defined SDL_AUDIODRIVER set "SDL_AUDIODRIVER=dummy"

rem VASK, and FD as DOS has it.
if not defined VASK set "VASK=vask.exe"
rem set "VASK_ARGS=-Q"   (no netmail notice after unprotected sessions)
if not defined FD set "FD=C:\FD"
rem The station tool, which reads the history files as VASK does.
if not defined VASK_STATION set "VASK_STATION=vask-station.exe"

rem The folder that FD names: the loop keeps VASKLOOP.STA there. Left out:
rem VASK runs after every exit of DOSBox, and no session is run again.
if not defined MAILER_DIR set "MAILER_DIR=C:\FD"

rem The file into which DOSBox's start-up batch writes the mailer's
rem errorlevel (dosbox.conf: C:\FD\MAILER.LVL). The loop deletes it before
rem every start and reads it after; every command below sees its first line
rem as MAILER_LEVEL (undefined when there is no file, or the session was
rem held before the loop started).
if not defined MAILER_LEVEL_FILE if defined MAILER_DIR set "MAILER_LEVEL_FILE=%MAILER_DIR%\MAILER.LVL"

rem The file the emulator's own output is appended to, a line with the time
rem before each start; left out, it comes out with the loop's. DOSBox
rem started with -noconsole writes its lines into its own stdout.txt and
rem stderr.txt instead.
if not defined EMULATOR_LOG if defined MAILER_DIR set "EMULATOR_LOG=%MAILER_DIR%\EMULATOR.LOG"

if not defined STOP_FILE set "STOP_FILE=C:\FD\session-loop.stop"
if not defined MAX_SESSIONS set "MAX_SESSIONS=0"
rem After a failure, end the loop (yes), or wait PAUSE seconds and run VASK
rem again for that session, at most MAX_RETRIES times; only when it finishes
rem is DOSBox started again (no).
if not defined STOP_ON_FAILURE set "STOP_ON_FAILURE=yes"
if not defined PAUSE set "PAUSE=60"
if not defined MAX_RETRIES set "MAX_RETRIES=3"

rem The commands for each outcome, run by cmd. They see VASK_LEVEL, the exit
rem level, VASK_OUTPUT, a file that holds VASK's console lines, MAILER_LEVEL,
rem EMULATOR_LOG and, for ON_FAILURE, FAILURE: what failed, as the loop's
rem line says it.
rem
rem Write each command after the = of its line below (the lines that begin
rem with the label :command and a blank), as you would type it at the cmd
rem prompt: the loop reads it from this file as written, and %VASK_LEVEL%
rem and the others are read when it runs. Nothing after the = does nothing.
rem A command given in the environment wins over its line. For example
rem   :command TOSS="C:\Program Files (x86)\DOSBox-0.74-3\DOSBox.exe" -conf C:\FD\toss.conf -noconsole
rem   :command ON_NO_SESSION=if "%MAILER_LEVEL%"=="100" (exit /b 1) else (call C:\FD\NODELIST.BAT)
rem
rem TOSS             4: password-protected session, its mail is safe to toss;
rem                  the tosser, a DOS program, runs by starting DOSBox again
rem                  with a configuration of its own (see dosbox.conf)
rem ON_UNPROTECTED   3: unprotected session: files moved, notice written
rem ON_SMALL         2: 100 bytes or fewer, could not be mail
rem ON_TWIT          1: twit node: files moved to the twit directory
rem ON_OUTBOUND      0: outbound session
rem ON_FAILURE       VASK could not finish (a runtime error, 98, 99, "Could not
rem                  move"), or the loop stops on another failure (VASK_LEVEL
rem                  is undefined then): FAILURE says what failed
rem ON_NO_SESSION    DOSBox quit without a new session (an event exit, say:
rem                  branch on MAILER_LEVEL; VASK_LEVEL is undefined). The
rem                  loop starts DOSBox again when it exits with 0, and ends
rem                  when it fails (with 1) or is left empty (with 0).
:command TOSS=
:command ON_UNPROTECTED=
:command ON_SMALL=
:command ON_TWIT=
:command ON_OUTBOUND=
:command ON_FAILURE=
:command ON_NO_SESSION=

call :read_commands
setlocal EnableDelayedExpansion

set "state_file="
if defined MAILER_DIR set "state_file=%MAILER_DIR%\VASKLOOP.STA"
set "status=0"
set "stop_with="
set "prediction="
set "sessions=0"
set "runs=0"
set "MAILER_LEVEL="
set "VASK_LEVEL="
set "FAILURE="

rem The file of VASK's console lines, made first: ON_FAILURE reads it at every
rem stop on a failure, also before VASK ran (then it is empty).
:new_output
set "output=%TEMP%\vask-output-%RANDOM%%RANDOM%.txt"
set "stamp_output=%output%.stamp"
set "check_output=%output%.check"
if exist "%output%" goto new_output
type nul >"%output%"
set "VASK_OUTPUT=%output%"
if exist "%output%" goto output_made
set "VASK_OUTPUT=nul"
set "msg=no file for VASK's console lines can be made in %TEMP%: stopping, the emulator not started"
goto stop_failed
:output_made

call :check_number MAX_SESSIONS
if errorlevel 1 goto stop_failed
call :check_number MAX_RETRIES
if errorlevel 1 goto stop_failed
call :check_emulator_conf
if errorlevel 1 goto stop_failed

:loop
if not exist "%STOP_FILE%" goto no_stop_file
set "msg=%STOP_FILE% exists: stopping (remove it to run the loop again)"
call :say
goto finish
:no_stop_file
if %MAX_SESSIONS% gtr 0 if %sessions% geq %MAX_SESSIONS% goto finish
rem A failure before VASK runs again is none of VASK's.
set "VASK_LEVEL="
type nul >"%output%"

if not defined state_file goto start_emulator
if exist "%state_file%" goto find_unseen
call :find_new_files
if errorlevel 1 goto stop_failed
if "!unseen!"=="yes" goto first_run
call :record_state
if errorlevel 1 goto stop_failed
set "msg=no %state_file% yet, and no new file in the inbound directory: the station is taken as settled (the history's present stamp written there, VASK not run)"
call :say
goto start_emulator
:first_run
call :predict
set "msg=no %state_file% yet, and the inbound directory holds new files VASK may not have judged: running VASK for the last session first, before the emulator starts"
if defined prediction set "msg=!msg! (vask-station check foresees: !prediction!)"
call :say
call :handle_session
if defined stop_status (set "status=!stop_status!" & goto finish)
goto loop
:find_unseen
call :find_unseen_session
if errorlevel 1 goto stop_failed
if "!unseen!"=="no" goto start_emulator
set "msg=the history in %MAILER_DIR% ends with a session VASK has not finished: running VASK for it before the emulator starts"
call :say
call :handle_session
if defined stop_status (set "status=!stop_status!" & goto finish)
goto loop

:start_emulator
if not defined MAILER_LEVEL_FILE goto level_file_gone
if exist "%MAILER_LEVEL_FILE%" del /f /q "%MAILER_LEVEL_FILE%" >nul 2>&1
if not exist "%MAILER_LEVEL_FILE%" goto level_file_gone
set "msg=%MAILER_LEVEL_FILE% cannot be deleted: stopping, the emulator not started"
goto stop_failed
:level_file_gone
set "runs=0"
if defined EMULATOR_LOG goto start_logged_emulator
cmd /c "!EMULATOR!"
set "emulator_status=!errorlevel!"
goto emulator_ended
:start_logged_emulator
>>"%EMULATOR_LOG%" echo == %date% %time%: !EMULATOR!
if errorlevel 1 goto emulator_log_unwritable
if exist "%EMULATOR_LOG%\*" goto emulator_log_unwritable
if exist "%EMULATOR_LOG%" goto emulator_log_written
:emulator_log_unwritable
set "msg=the emulator's log %EMULATOR_LOG% cannot be written: stopping, the emulator not started"
goto stop_failed
:emulator_log_written
cmd /c "!EMULATOR!" >>"%EMULATOR_LOG%" 2>&1
set "emulator_status=!errorlevel!"
:emulator_ended
call :read_mailer_level
if "!emulator_status!"=="0" goto emulator_done
set "msg=the emulator ended with status !emulator_status!: stopping, VASK not run"
if defined EMULATOR_LOG set "msg=!msg! (its output is in %EMULATOR_LOG%)"
set "stop_with=!emulator_status!"
goto stop_failed
:emulator_done
if not defined state_file goto new_session
call :find_unseen_session
if errorlevel 1 goto stop_failed
if "!unseen!"=="yes" goto new_session
if defined ON_NO_SESSION goto run_no_session
set "msg=no session recorded in %MAILER_DIR%: stopping, VASK not run"
call :say
goto finish
:run_no_session
set "VASK_LEVEL="
type nul >"%output%"
cmd /c "!ON_NO_SESSION!"
if not errorlevel 1 goto loop
set "shown=!MAILER_LEVEL!"
if not defined shown set "shown=unknown"
set "msg=no session recorded in %MAILER_DIR%, and ON_NO_SESSION failed (mailer level !shown!): stopping with 1, VASK not run"
call :say
set "status=1"
goto finish
:new_session
set /a sessions+=1
call :handle_session
if defined stop_status (set "status=!stop_status!" & goto finish)
goto loop

:finish
if defined output if not "%output%"=="nul" del /f /q "%output%" >nul 2>&1
if defined stamp_output del /f /q "%stamp_output%" >nul 2>&1
if defined check_output del /f /q "%check_output%" >nul 2>&1
exit /b %status%

rem The loop's end on a failure: msg says why; ON_FAILURE runs; the status is
rem stop_with, 1 when that is not set.
:stop_failed
call :fail
set "status=1"
if defined stop_with set "status=!stop_with!"
goto finish

rem Says msg, and runs ON_FAILURE with it in FAILURE.
:fail
set "FAILURE=!msg!"
call :say
call :run_hook ON_FAILURE
exit /b 0


rem Runs VASK for the session the history files end with, and branches on it;
rem stamp is the history's stamp as VASK finds it. Sets stop_status when the
rem loop is to end.
:handle_session
set "stop_status="
rem However the history and the state came to disagree, VASK runs a few
rem times at most without DOSBox in between.
if !runs! leq %MAX_RETRIES% goto run_vask
set "msg=VASK has run !runs! times in a row without the emulator in between, and %MAILER_DIR% still holds a session it has not finished: stopping"
call :fail
set "stop_status=1"
exit /b 0
:run_vask
set /a runs+=1
set "FAILURE="
"%VASK%" %VASK_ARGS% >"%output%"
set "VASK_LEVEL=!errorlevel!"
type "%output%"
rem A runtime error ends VASK with its DOS code as the exit level, and codes
rem 2, 3 and 4 are also levels of outcomes: look for its line first.
call :find_failure
if defined why goto session_failed
if "!VASK_LEVEL!"=="99" (set "why=the netmail directory of SETUP.FD cannot be entered" & goto session_failed)
if "!VASK_LEVEL!"=="98" (set "why=VASK.CFG cannot be opened" & goto session_failed)
set "hook="
if "!VASK_LEVEL!"=="4" set "hook=TOSS"
if "!VASK_LEVEL!"=="3" set "hook=ON_UNPROTECTED"
if "!VASK_LEVEL!"=="2" set "hook=ON_SMALL"
if "!VASK_LEVEL!"=="1" set "hook=ON_TWIT"
if "!VASK_LEVEL!"=="0" set "hook=ON_OUTBOUND"
if not defined hook (set "why=exit level !VASK_LEVEL!" & goto session_failed)
if not defined state_file goto state_recorded
call :record_state
if errorlevel 1 (call :fail & set "stop_status=1" & exit /b 0)
:state_recorded
call :run_hook %hook%
exit /b 0
:session_failed
set "msg=VASK failed (!why!); nothing of the session is tossed"
call :fail
if /i not "%STOP_ON_FAILURE%"=="yes" goto retry_after_failure
set "msg=stopping: look at the console lines above, then start the loop again"
call :say
set "stop_status=1"
exit /b 0
:retry_after_failure
if !runs! leq %MAX_RETRIES% goto pause_after_failure
set "msg=VASK has failed !runs! times in a row for this session: stopping, the emulator not started (look at the console lines above, then start the loop again)"
call :say
set "stop_status=1"
exit /b 0
:pause_after_failure
set /a pings=PAUSE+1
ping -n %pings% 127.0.0.1 >nul
exit /b 0

rem Why VASK could not finish, in why, from its lines where VASK begins them:
rem no file's name begins a line ("Moving NAME"). FIND picks the lines that
rem hold a text anywhere; each is then matched at its start.
:find_failure
set "why="
for /f "delims=" %%L in ('find "Runtime error " ^< "%output%"') do (
  set "line=%%L"
  if not defined why call :match_runtime_error
)
if defined why exit /b 0
for /f "delims=" %%L in ('find "find variable FD" ^< "%output%"') do (
  set "line=%%L"
  call :match_missing_fd
)
if defined why exit /b 0
rem A file that stays in the inbound directory stays new: the next session's
rem closing pass would clear it, and TOSS would take it.
set "names="
for /f "delims=" %%L in ('find "Could not move " ^< "%output%"') do (
  set "line=%%L"
  call :match_not_moved
)
if defined names set "why=!names!could not be moved"
exit /b 0

rem A runtime error's line, "Runtime error NNN at SSSS:OOOO.", begins a line
rem of its own, or follows the remote's address that begins the session's
rem line.
:match_runtime_error
set "rest=%line%"
set "first="
set "after="
for /f "tokens=1* delims= " %%A in ("%line%") do (set "first=%%A" & set "after=%%B")
if not defined first exit /b 0
set "residue="
for /f "delims=0123456789:/." %%X in ("%first%") do set "residue=%%X"
if not defined residue set "rest=%after%"
if not defined rest exit /b 0
if not "%rest:~0,14%"=="Runtime error " exit /b 0
if not "%rest:~17,4%"==" at " exit /b 0
set "residue="
for /f "delims=0123456789" %%X in ("%rest:~14,3%x") do set "residue=%%X"
if "%residue%"=="x" set "why=%rest%"
exit /b 0

:match_missing_fd
if "%line:~0,22%"=="Can't find variable FD" set "why=FD is not set"
exit /b 0

:match_not_moved
if "%line:~0,15%"=="Could not move " set "names=%names%%line:~15% "
exit /b 0

rem Runs the command that the variable named by %1 holds, if any.
:run_hook
if not defined %1 exit /b 0
set "hook_text=!%1!"
cmd /c "!hook_text!"
if not errorlevel 1 exit /b 0
set "msg=the command %1 failed: !hook_text!"
if defined VASK_LEVEL set "msg=the command for level !VASK_LEVEL! failed: !hook_text!"
call :say
exit /b 0

rem Asks whether the history ends with a session that VASKLOOP.STA has not
rem seen: sets stamp to the history's present stamp, and unseen to yes or
rem no. More than one such session, or a history or a state that cannot be
rem read, ends with 1 and msg: one run of VASK cannot finish the sessions,
rem or the loop cannot tell whether a session is unfinished.
:find_unseen_session
set "unseen="
"%VASK_STATION%" session-stamp --since "%state_file%" >"%stamp_output%"
set "answer=!errorlevel!"
call :read_stamp
if "!answer!"=="0" set "unseen=yes"
if "!answer!"=="1" set "unseen=no"
if defined unseen exit /b 0
set "msg=cannot tell from %MAILER_DIR% and %state_file% whether a session is unfinished (%VASK_STATION% session-stamp said why above): stopping, the emulator not started"
if "!answer!"=="4" set "msg=more than one session in %MAILER_DIR% since VASK last finished one (%VASK_STATION% session-stamp said which above): holding them all, VASK not run, nothing tossed (one run of VASK judges only the last session, and would take the others' files for its own): stopping, the emulator not started"
exit /b 1

rem With no VASKLOOP.STA yet: sets stamp to the history's present stamp, and
rem unseen to yes when the inbound directory holds new files, which may be a
rem session VASK has not judged; ends with 1 and msg when the station cannot
rem be read.
:find_new_files
set "unseen="
"%VASK_STATION%" session-stamp --new-files >"%stamp_output%"
set "answer=!errorlevel!"
call :read_stamp
if "!answer!"=="0" set "unseen=yes"
if "!answer!"=="1" set "unseen=no"
if defined unseen exit /b 0
set "msg=cannot read the history in %MAILER_DIR% (%VASK_STATION% session-stamp said why above): stopping, the emulator not started"
exit /b 1

rem What "vask-station check" foresees of the next run, in prediction: its
rem line "Next run: ...", without those words.
:predict
set "prediction="
"%VASK_STATION%" check %VASK_ARGS% >"%check_output%" 2>nul
for /f "tokens=1,2,*" %%A in ('find "Next run: " ^< "%check_output%"') do (
  if not defined prediction if "%%A %%B"=="Next run:" set "prediction=%%C"
)
exit /b 0

:read_stamp
set "stamp="
for /f "usebackq delims=" %%S in ("%stamp_output%") do if not defined stamp set "stamp=%%S"
exit /b 0

rem Writes the stamp into VASKLOOP.STA, and reads it back: a state the loop
rem cannot read back would have it run VASK for the same session again and
rem again. Ends with 1 and msg when it cannot.
:record_state
del /f /q "%state_file%.new" >nul 2>&1
>"%state_file%.new" echo !stamp!
if errorlevel 1 goto state_not_written
if not exist "%state_file%.new" goto state_not_written
move /y "%state_file%.new" "%state_file%" >nul
if errorlevel 1 goto state_not_written
set "read_back="
if exist "%state_file%\*" goto state_unread
for /f "usebackq delims=" %%L in ("%state_file%") do if not defined read_back set "read_back=%%L"
if "!read_back!"=="!stamp!" exit /b 0
:state_unread
set "msg=%state_file% does not read back as the stamp just written there (is it a folder, or not readable?): stopping"
exit /b 1
:state_not_written
del /f /q "%state_file%.new" >nul 2>&1
set "msg=%state_file% cannot be written: stopping"
exit /b 1

rem Ends with 1 and msg when the variable named by %1 is not a number.
:check_number
set "value=!%1!"
set "residue="
if defined value for /f "delims=0123456789" %%X in ("%value%x") do set "residue=%%X"
if "!residue!"=="x" exit /b 0
set "msg=%1 is not a number (!value!): stopping, the emulator not started"
exit /b 1

rem MAILER_LEVEL: the first line of the level file, without its blanks.
:read_mailer_level
set "MAILER_LEVEL="
if not defined MAILER_LEVEL_FILE exit /b 0
if not exist "%MAILER_LEVEL_FILE%" exit /b 0
for /f "usebackq tokens=*" %%L in ("%MAILER_LEVEL_FILE%") do if not defined MAILER_LEVEL set "MAILER_LEVEL=%%L"
:trim_mailer_level
if not defined MAILER_LEVEL exit /b 0
if not "%MAILER_LEVEL:~-1%"==" " exit /b 0
set "MAILER_LEVEL=%MAILER_LEVEL:~0,-1%"
goto trim_mailer_level

rem The commands as written in this file, on the lines that begin with the
rem label :command and a blank, each taken whole after its =; read before
rem delayed expansion is on, so that a ! in one is kept. One given in the
rem environment wins. FIND picks the lines that hold the label anywhere;
rem the first two words of each must be the label and a command's name.
:read_commands
set "marker=:command"
for %%N in (TOSS ON_UNPROTECTED ON_SMALL ON_TWIT ON_OUTBOUND ON_FAILURE ON_NO_SESSION) do (
  set "given_%%N="
  if defined %%N set "given_%%N=1"
)
for /f "tokens=1,2* delims== " %%A in ('find "%marker% " ^< "%loop_file%"') do (
  for %%N in (TOSS ON_UNPROTECTED ON_SMALL ON_TWIT ON_OUTBOUND ON_FAILURE ON_NO_SESSION) do (
    if "%%A %%B"=="%marker% %%N" if not defined given_%%N set "%%N=%%C"
  )
)
exit /b 0

rem DOSBox joins the [autoexec] sections of its files; their last command must
rem be EXIT, or DOSBox waits at its prompt, and the loop with it. DOSBox
rem skips empty lines and those that begin with #. Ends with 1 and msg when
rem a file is missing or the last command is no EXIT.
:check_emulator_conf
set "confs="
if defined EMULATOR_CONF set "confs="!EMULATOR_CONF!"" & goto confs_named
call :conf_words %EMULATOR%
:confs_named
if not defined confs exit /b 0
set "last="
set "missing="
for %%C in (%confs%) do call :read_conf %%C
if not defined missing goto conf_files_there
set "msg=the emulator's configuration file !missing! does not exist: stopping, the emulator not started (DOSBox would wait at its prompt)"
exit /b 1
:conf_files_there
set "first="
for /f "tokens=1" %%A in ("%last%") do set "first=%%A"
if /i "!first!"=="exit" exit /b 0
if /i "!first!"=="@exit" exit /b 0
set "msg=the [autoexec] section of %confs:"=% does not end with EXIT: stopping, the emulator not started (it would not quit when the mailer exits)"
exit /b 1

:read_conf
if exist "%~1" goto read_conf_lines
if not defined missing set "missing=%~1"
exit /b 0
:read_conf_lines
set "autoexec="
for /f "usebackq tokens=* eol=#" %%L in ("%~1") do (
  set "line=%%L"
  call :read_conf_line
)
exit /b 0

:read_conf_line
if not "%line:~0,1%"=="[" goto conf_command
set "autoexec="
if /i "%line%"=="[autoexec]" set "autoexec=1"
exit /b 0
:conf_command
if defined autoexec set "last=!line!"
exit /b 0

:conf_words
if "%~1"=="" exit /b 0
if /i "%~1"=="-conf" if defined confs set "confs=%confs% "%~2""
if /i "%~1"=="-conf" if not defined confs set "confs="%~2""
shift
goto conf_words

:say
>&2 echo session-loop: !msg!
exit /b 0
