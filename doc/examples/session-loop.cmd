@echo off
rem session-loop.cmd: runs a FidoNet mailer in DOSBox on Windows, and VASK
rem after every mail session: session-loop.sh for Windows, with the same
rem variables, commands and decisions (see there, and the README).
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
rem Set the variables below, or give any of them in the environment:
rem
rem   session-loop.cmd
rem   set MAX_SESSIONS=1
rem   set STOP_ON_FAILURE=no
rem
rem The loop ends when STOP_FILE exists before DOSBox is started; when DOSBox
rem quits and no history file of the mailer has changed (no session took
rem place), unless ON_NO_SESSION is set and succeeds; when DOSBox ends with a
rem status other than 0; after MAX_SESSIONS sessions, when that is not 0;
rem when VASK fails and STOP_ON_FAILURE is yes; and before the first start,
rem when DOSBox's configuration file is missing or its [autoexec] section
rem does not end with EXIT.
rem
rem Sessions VASK has not finished are never left behind: VASKLOOP.STA, beside
rem the history files, holds one line, the stamp of the history files (name,
rem size and time of last change of each, as cmd gives them, in minutes) as
rem they were when VASK last finished a session without a failure. Before
rem every start of DOSBox, a history that has moved on since means a session
rem VASK has not finished: VASK is run for it first, and the loop branches
rem on it as after any session. With no VASKLOOP.STA yet the station is
rem taken as settled: the present stamp is written there and VASK is not
rem run. A mailer that appends a record for every session changes a size
rem with every session; one that keeps its history files at a fixed size
rem changes only the minute of the last change, and two sessions in the same
rem minute give the same stamp.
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

setlocal EnableExtensions EnableDelayedExpansion

rem DOSBox's command line, run by cmd once a session.
if not defined EMULATOR set "EMULATOR="C:\Program Files (x86)\DOSBox-0.74-3\DOSBox.exe" -conf C:\FD\dosbox.conf -noconsole"
rem Its configuration files, checked before the first start: by default the
rem files after -conf in EMULATOR.
rem set "EMULATOR_CONF=C:\FD\dosbox.conf"

rem VASK, and FD as DOS has it.
if not defined VASK set "VASK=vask.exe"
rem set "VASK_ARGS=-Q"   (no netmail notice after unprotected sessions)
if not defined FD set "FD=C:\FD"

rem The folder that FD names: its history files tell whether DOSBox's run
rem held a session, and the loop keeps VASKLOOP.STA there. Left out: VASK
rem runs after every exit of DOSBox, and no session is run again.
if not defined MAILER_DIR set "MAILER_DIR=C:\FD"

rem The file into which DOSBox's start-up batch writes the mailer's
rem errorlevel (dosbox.conf: C:\FD\MAILER.LVL). The loop deletes it before
rem every start and reads it after; every command below sees its first line
rem as MAILER_LEVEL (undefined when there is no file, or the session was
rem held before the loop started).
if not defined MAILER_LEVEL_FILE if defined MAILER_DIR set "MAILER_LEVEL_FILE=%MAILER_DIR%\MAILER.LVL"

rem Commands for each outcome, run by cmd; undefined does nothing. They see
rem VASK_LEVEL, the exit level, VASK_OUTPUT, a file that holds VASK's console
rem lines, and MAILER_LEVEL. The tosser, a DOS program, runs by starting
rem DOSBox again with a configuration of its own (see dosbox.conf):
rem   set TOSS="C:\Program Files (x86)\DOSBox-0.74-3\DOSBox.exe" -conf C:\FD\toss.conf -noconsole
rem TOSS             4: password-protected session, its mail is safe to toss
rem ON_UNPROTECTED   3: unprotected session: files moved, notice written
rem ON_SMALL         2: 100 bytes or fewer, could not be mail
rem ON_TWIT          1: twit node: files moved to the twit directory
rem ON_OUTBOUND      0: outbound session
rem ON_FAILURE       a runtime error, 98, 99, "Could not move": VASK could not finish
rem ON_NO_SESSION    DOSBox quit without a new session (an event exit, say:
rem                  branch on MAILER_LEVEL; VASK_LEVEL is undefined). The
rem                  loop starts DOSBox again when it exits with 0, and ends
rem                  when it fails or is undefined.

if not defined STOP_FILE set "STOP_FILE=C:\FD\session-loop.stop"
if not defined MAX_SESSIONS set "MAX_SESSIONS=0"
rem After a failure, end the loop (yes), or wait PAUSE seconds and run VASK
rem again for that session, until it finishes; only then is DOSBox started
rem again (no).
if not defined STOP_ON_FAILURE set "STOP_ON_FAILURE=yes"
if not defined PAUSE set "PAUSE=60"

set "state_file="
if defined MAILER_DIR set "state_file=%MAILER_DIR%\VASKLOOP.STA"
set "status=0"
set "sessions=0"
set "MAILER_LEVEL="
set "VASK_LEVEL="

call :check_emulator_conf
if errorlevel 1 (set "status=1" & goto finish)

:new_output
set "output=%TEMP%\vask-output-%RANDOM%%RANDOM%.txt"
if exist "%output%" goto new_output
type nul >"%output%"
if not exist "%output%" (set "status=1" & goto finish)
set "VASK_OUTPUT=%output%"

if not defined state_file goto loop
if exist "%state_file%" goto loop
call :history_stamp
call :record_state
if errorlevel 1 (set "status=1" & goto finish)
set "msg=no %state_file% yet: the station is taken as settled (the history's present stamp written there, VASK not run)"
call :say

:loop
if not exist "%STOP_FILE%" goto no_stop_file
set "msg=%STOP_FILE% exists: stopping (remove it to run the loop again)"
call :say
goto finish
:no_stop_file
if %MAX_SESSIONS% gtr 0 if %sessions% geq %MAX_SESSIONS% goto finish

call :history_stamp
set "before=!stamp!"
if not defined state_file goto start_emulator
call :read_state
if "!before!"=="!saved!" goto start_emulator
set "msg=the history in %MAILER_DIR% has moved on since VASK last finished a session: running VASK for it before the emulator starts"
call :say
call :handle_session
if defined stop_status (set "status=!stop_status!" & goto finish)
goto loop

:start_emulator
if not defined MAILER_LEVEL_FILE goto level_file_gone
if exist "%MAILER_LEVEL_FILE%" del /f /q "%MAILER_LEVEL_FILE%" >nul 2>&1
if not exist "%MAILER_LEVEL_FILE%" goto level_file_gone
set "msg=%MAILER_LEVEL_FILE% cannot be deleted: stopping, the emulator not started"
call :say
set "status=1"
goto finish
:level_file_gone
cmd /c "!EMULATOR!"
set "emulator_status=!errorlevel!"
call :read_mailer_level
if "!emulator_status!"=="0" goto emulator_done
set "msg=the emulator ended with status !emulator_status!: stopping, VASK not run"
call :say
set "status=!emulator_status!"
goto finish
:emulator_done
if not defined MAILER_DIR goto new_session
call :history_stamp
if not "!stamp!"=="!before!" goto new_session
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
set "msg=no session recorded in %MAILER_DIR%, and ON_NO_SESSION failed (mailer level !shown!): stopping, VASK not run"
call :say
goto finish
:new_session
set /a sessions+=1
call :handle_session
if defined stop_status (set "status=!stop_status!" & goto finish)
goto loop

:finish
if defined output del /f /q "%output%" >nul 2>&1
exit /b %status%


rem Runs VASK for the session the history files end with, and branches on it.
rem Sets stop_status when the loop is to end.
:handle_session
set "stop_status="
call :history_stamp
set "finished=!stamp!"
"%VASK%" %VASK_ARGS% >"%output%"
set "VASK_LEVEL=!errorlevel!"
type "%output%"
rem A runtime error ends VASK with its DOS code as the exit level, and codes
rem 2, 3 and 4 are also levels of outcomes: look for its line first.
set "why="
for /f "delims=" %%L in ('find "Runtime error" ^< "%output%"') do if not defined why set "why=%%L"
if defined why goto session_failed
find "Can't find variable FD" <"%output%" >nul
if not errorlevel 1 (set "why=FD is not set" & goto session_failed)
rem A file that stays in the inbound directory stays new: the next session's
rem closing pass would clear it, and TOSS would take it.
set "names="
for /f "tokens=3*" %%A in ('find "Could not move" ^< "%output%"') do set "names=!names!%%B "
if defined names (set "why=!names!could not be moved" & goto session_failed)
if "!VASK_LEVEL!"=="99" (set "why=the netmail directory of SETUP.FD cannot be entered" & goto session_failed)
if "!VASK_LEVEL!"=="98" (set "why=VASK.CFG cannot be opened" & goto session_failed)
set "hook="
if "!VASK_LEVEL!"=="4" set "hook=TOSS"
if "!VASK_LEVEL!"=="3" set "hook=ON_UNPROTECTED"
if "!VASK_LEVEL!"=="2" set "hook=ON_SMALL"
if "!VASK_LEVEL!"=="1" set "hook=ON_TWIT"
if "!VASK_LEVEL!"=="0" set "hook=ON_OUTBOUND"
if not defined hook (set "why=exit level !VASK_LEVEL!" & goto session_failed)
set "stamp=!finished!"
if not defined state_file goto state_recorded
call :record_state
if errorlevel 1 (set "stop_status=1" & exit /b 0)
:state_recorded
call :run_hook %hook%
exit /b 0
:session_failed
set "msg=VASK failed (!why!); nothing of the session is tossed"
call :say
call :run_hook ON_FAILURE
if /i not "%STOP_ON_FAILURE%"=="yes" goto pause_after_failure
set "msg=stopping: look at the console lines above, then start the loop again"
call :say
set "stop_status=1"
exit /b 0
:pause_after_failure
set /a pings=PAUSE+1
ping -n %pings% 127.0.0.1 >nul
exit /b 0

rem Runs the command that the variable named by %1 holds, if any.
:run_hook
if not defined %1 exit /b 0
set "hook_text=!%1!"
cmd /c "!hook_text!"
if not errorlevel 1 exit /b 0
set "msg=the command for level !VASK_LEVEL! failed: !hook_text!"
call :say
exit /b 0

rem A stamp of the mailer's history files, in stamp: it changes with every
rem session the mailer records.
:history_stamp
set "stamp=history"
if not exist "%MAILER_DIR%\" exit /b 0
pushd "%MAILER_DIR%"
for %%F in (*.HIS) do set "stamp=!stamp! %%~nxF %%~zF %%~tF"
popd
exit /b 0

:read_state
set "saved="
if not exist "%state_file%" exit /b 0
for /f "usebackq delims=" %%L in ("%state_file%") do if not defined saved set "saved=%%L"
exit /b 0

:record_state
>"%state_file%.new" echo !stamp!
if errorlevel 1 goto state_not_written
move /y "%state_file%.new" "%state_file%" >nul
if not errorlevel 1 exit /b 0
:state_not_written
del /f /q "%state_file%.new" >nul 2>&1
set "msg=%state_file% cannot be written: stopping"
call :say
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

rem DOSBox joins the [autoexec] sections of its files; their last command must
rem be EXIT, or DOSBox waits at its prompt, and the loop with it. DOSBox
rem skips empty lines and those that begin with #.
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
call :say
exit /b 1
:conf_files_there
set "first="
for /f "tokens=1" %%A in ("%last%") do set "first=%%A"
if /i "!first!"=="exit" exit /b 0
if /i "!first!"=="@exit" exit /b 0
set "msg=the [autoexec] section of %confs:"=% does not end with EXIT: stopping, the emulator not started (it would not quit when the mailer exits)"
call :say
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
