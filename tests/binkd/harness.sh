# Real binkd sessions on loopback, sourced by tests/binkd_test.sh: a station
# under test (binkd with the hook, in its own folder with its own
# binkd.cfg, as a server in the foreground) and remotes (another binkd
# each, calling the station or called by it). Ports are free ones on
# 127.0.0.1. Every binkd started here is ended by stop_all, which the
# caller runs on exit; none is a daemon.
#
# The caller sets: work (a temporary folder), hook (the hook file),
# stand_in (the program binkd's hook runs as VASK), vask_real (the VASK
# the stand-in runs for a real answer, tests/binkd/vask_stand_in.sh).

harness_pids=()

free_port() {
  perl -MIO::Socket::INET -e '
    my $s = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Listen => 1, ReuseAddr => 1) or die "$!\n";
    print $s->sockport, "\n";'
}

# Ends every binkd this harness started that still runs, each with its
# sessions (its process group).
stop_all() {
  local pid
  for pid in "${harness_pids[@]}"; do
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in "${harness_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  harness_pids=()
}

# Runs binkd in the foreground of a process group of its own, in the
# background of this script: starts it and sets $started to its pid.
start_binkd() {  # folder, binkd's arguments...
  local folder=$1
  shift
  (cd "$folder" && exec setsid binkd "$@" >>"$folder/console" 2>&1 </dev/null) &
  started=$!
  harness_pids+=("$started")
}

stop_binkd() {  # pid
  kill -TERM -- "-$1" 2>/dev/null || kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Waits until FILE holds a line matching the extended regular expression,
# at most SECONDS.
wait_for_line() {  # file, pattern, seconds
  local tries=$(($3 * 10))
  while ((tries-- > 0)); do
    grep -aqE -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "  waited $3 s in vain for /$2/ in $1"
  return 1
}

# The sessions binkd has seen end in a log: its server and its client
# manager write "rc(PID)=N" for each session process that has ended.
ended_sessions() { grep -ac '\] rc([0-9]*)=' "$1" 2>/dev/null || true; }

wait_for_sessions() {  # log, count, seconds
  local tries=$(($3 * 10))
  while ((tries-- > 0)); do
    [ "$(ended_sessions "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  echo "  waited $3 s in vain for $2 ended sessions in $1 (there are $(ended_sessions "$1"))"
  return 1
}

# The files a remote sends, from a table's cell: "SIZE NAME" entries
# separated by ", ", NAME with \xHH and \t for bytes a cell cannot hold;
# "COUNTxSIZE PATTERN" for COUNT files named by printf's PATTERN from 1.
# Each source file is FILES/SIZE/NAME, its content made from its name and
# size, dated 2026-12-20 10:00:00, so that one name and size is one file
# wherever it is offered (a resumed file is the file of the first
# offer). One line per file on standard output: its source path.
source_files() {  # cell, files folder
  local cell=$1 files=$2 entry size name count pattern i made=()
  [ "$cell" = - ] && return 0
  while IFS= read -r entry; do
    entry=$(sed 's/^ *//; s/ *$//' <<<"$entry")
    [ -n "$entry" ] || continue
    size=${entry%% *}
    name=$(printf '%b' "${entry#* }")
    if [[ $size == *x* ]]; then
      count=${size%x*}
      size=${size#*x}
      for ((i = 1; i <= count; i++)); do make_source "$files" "$size" "$(printf "$name" "$i")"; done
    else
      make_source "$files" "$size" "$name"
    fi
  done < <(sed 's/, /\n/g' <<<"$cell")
  if [ ${#made[@]} -gt 0 ]; then touch -d '2026-12-20 10:00:00' -- "${made[@]}"; fi
}
# Makes a source file where there is none (noted in source_files's made),
# and gives its path: its content is "NAME SIZE" lines cut to SIZE bytes.
make_source() {  # files folder, size, name
  local path=$1/$2/$3 content
  if [ ! -f "$path" ]; then
    [ -d "$1/$2" ] || mkdir -p "$1/$2"
    if [ "$2" -le 65536 ]; then
      content="$3 $2"$'\n'
      while [ ${#content} -lt "$2" ]; do content+=$content; done
      printf '%s' "${content:0:$2}" >"$path"
    else
      { yes "$3 $2" || true; } | head -c "$2" >"$path"
    fi
    made+=("$path")
  fi
  printf '%s\n' "$path"
}

# A remote in FOLDER with its AKAs, the password it gives the station
# (- none), a send rate (- unlimited) and the files it has for the
# station; PORT is the station's, LISTEN its own port for calls (- none).
make_remote() {  # folder, AKAs, password, rate, files cell, station port, listen port
  local folder=$1 akas=$2 password=$3 rate=$4 cell=$5 port=$6 listen=$7
  mkdir -p "$folder"/{inbound,temp,outbound,outbound-other}
  {
    echo "log \"$folder/binkd.log\""
    echo "loglevel 4"
    echo "conlog 0"
    echo "domain fidonet \"$folder/outbound\" 2"
    echo "domain othernet \"$folder/outbound-other\" 21"
    echo "address $akas"
    echo "sysname \"Remote $akas\""
    echo "location \"Loopback\""
    echo "sysop \"Remote Sysop\""
    echo "nodeinfo 115200,TCP,BINKP"
    echo "inbound \"$folder/inbound\""
    echo "temp-inbound \"$folder/temp\""
    echo "node 2:345/6@fidonet 127.0.0.1:$port $password"
    if [ "$listen" != - ]; then
      echo "iport $listen"
      echo "listen 127.0.0.1"
    fi
    if [ "$rate" != - ]; then echo "limit-rate all $rate *"; fi
  } >"$folder/binkd.cfg"
  # The station's flow file in BSO: net 345 and node 6 in hex.
  source_files "$cell" "$work/files" >"$folder/outbound/01590006.flo"
}

# The remote calls the station and sends its files; returns when the
# remote's side of the session has ended.
remote_calls() {  # remote folder
  (cd "$1" && timeout 120 binkd -q -p -P 2:345/6@fidonet binkd.cfg >>"$1/console" 2>&1 </dev/null) ||
    echo "  the remote in $1 ended with status $?"
}

# The station calls the remote (listening on its port): an outbound
# session of the station, run by a client of the station's binkd.cfg.
station_calls() {  # station folder, remote folder, remote's first AKA
  local remote_pid
  start_binkd "$2" -q -s binkd.cfg
  remote_pid=$started
  wait_for_line "$2/binkd.log" 'servmgr listen on' 20 || true
  (cd "$1" && PATH=$1/bin:$PATH VASK_STAND_IN=$1/stand-in VASK_REAL=$vask_real timeout 120 binkd -q -p -P "$3" binkd.cfg >>"$1/console" 2>&1 </dev/null) ||
    echo "  the station's call to $3 ended with status $?"
  stop_binkd "$remote_pid"
}

# A connection to the station that says nothing and closes.
silent_connection() {  # port
  exec 7<>"/dev/tcp/127.0.0.1/$1"
  sleep 0.2
  exec 7<&-
}

# The station under test in FOLDER: 2:345/6@fidonet and 21:1/6@othernet,
# listening on PORT, calling its links on POLL_PORT; binkd's inbound
# folders inbound and inbound-ns (given relative, as binkd takes them from
# its working directory), VASK's folder vask with VASK.CFG naming unprot
# and twit, and netmail (relative too). VASK is a copy of the stand-in
# whose name has a blank, a quote and a $, named with perl-var vask. The
# words change it:
#   quiet            perl-var vask_quiet 1
#   crlf             VASK.CFG's lines end in CR LF
#   cfg-missing      no VASK.CFG
#   netmail-missing  no netmail folder
#   vask-missing     perl-var vask names a program that does not exist
#   vask-on-path     no perl-var vask: VASK is bin/vask, bin first on PATH
#   vask-broken      VASK is a script whose interpreter does not exist
#   unset            no perl-var vask_dir nor vask_netmail
#   bad-targets      VASK.CFG names inbound-ns and a folder that does not exist
#   joined           binkd's perl-hooks file is the operator's own, which
#                    requires the hook and has hooks of its own
# Its links: 2:345/67 (password SECRET), 2:345/69 (listed, no password),
# 2:345/666 (TWITPW), 2:345/71 (PW71), 2:345/73 (PW73), 2:345/75 (PW75).
# Sets $station_vask to the program the hook is to find.
make_station() {  # folder, port, poll port, words...
  local folder=$1 port=$2 poll=$3 word cfg_end=$'\n' hooks_file=$hook vask_line=yes
  shift 3
  mkdir -p "$folder"/{inbound,inbound-ns,temp,outbound,outbound-other,vask,netmail,unprot,twit,stand-in/runs,programs}
  : >"$folder/stand-in/answers"
  station_vask="$folder/programs/the vask's \$1"
  for word in "$@"; do
    case $word in
      crlf) cfg_end=$'\r\n' ;;
      vask-missing) station_vask=$folder/no-such-vask ;;
      vask-on-path) station_vask=$folder/bin/vask vask_line=no ;;
      joined) hooks_file=$folder/operator-hooks.pl ;;
    esac
  done
  if [ "$station_vask" != "$folder/no-such-vask" ]; then
    mkdir -p "$(dirname "$station_vask")"
    cp "$stand_in" "$station_vask"
  fi
  if [[ " $* " == *" vask-broken "* ]]; then
    printf '#!%s\n' "$folder/no-such-interpreter" >"$station_vask"
    chmod +x "$station_vask"
  fi
  printf "%s$cfg_end" "$folder/unprot" "$folder/twit" 2:345/666 2:345/668 >"$folder/vask/VASK.CFG"
  {
    echo "log \"$folder/binkd.log\""
    echo "loglevel 4"
    echo "conlog 0"
    echo "domain fidonet \"$folder/outbound\" 2"
    echo "domain othernet \"$folder/outbound-other\" 21"
    echo "address 2:345/6@fidonet 21:1/6@othernet"
    echo "sysname \"Station under test\""
    echo "location \"Loopback\""
    echo "sysop \"Joe Sysop\""
    echo "nodeinfo 115200,TCP,BINKP"
    echo "iport $port"
    echo "listen 127.0.0.1"
    echo "inbound \"$folder/inbound\""
    echo "inbound-nonsecure inbound-ns"
    echo "temp-inbound temp"
    echo "perl-hooks \"$hooks_file\""
    if [ "$vask_line" = yes ]; then echo "perl-var vask \"$station_vask\""; fi
    if [[ " $* " != *" unset "* ]]; then
      echo "perl-var vask_dir \"$folder/vask\""
      echo "perl-var vask_netmail netmail"
    fi
    echo "node 2:345/67@fidonet 127.0.0.1:$poll SECRET"
    echo "node 2:345/69@fidonet 127.0.0.1:$poll -"
    echo "node 2:345/666@fidonet - TWITPW"
    echo "node 2:345/71@fidonet - PW71"
    echo "node 2:345/73@fidonet - PW73"
    echo "node 2:345/75@fidonet - PW75"
  } >"$folder/binkd.cfg"
  for word in "$@"; do
    case $word in
      quiet) echo "perl-var vask_quiet 1" >>"$folder/binkd.cfg" ;;
      cfg-missing) rm "$folder/vask/VASK.CFG" ;;
      netmail-missing) rmdir "$folder/netmail" ;;
      bad-targets) printf "%s$cfg_end" "$folder/inbound-ns" "$folder/nowhere" 2:345/666 2:345/668 >"$folder/vask/VASK.CFG" ;;
      joined)
        # An operator's hooks file with on_log and after_session of its
        # own, as doc/binkd.md shows it.
        cat >"$hooks_file" <<EOF_HOOKS
require "$hook";
my \$lines = 0;
sub on_log { VaskBinkd::on_log(); \$lines++; return 1; }
sub after_session {
  my \$level = VaskBinkd::after_session();
  Log(2, "operator's after_session: \$lines lines seen, he \$he[0], level " . (\$level // "none")) if @he;
}
EOF_HOOKS
        ;;
    esac
  done
}

# Starts the station's binkd as a server; sets $station_pid.
start_station() {  # folder
  (cd "$1" && PATH=$1/bin:$PATH VASK_STAND_IN=$1/stand-in VASK_REAL=$vask_real exec setsid binkd -q -s binkd.cfg >>"$1/console" 2>&1 </dev/null) &
  station_pid=$!
  harness_pids+=("$station_pid")
  wait_for_line "$1/binkd.log" 'servmgr listen on' 20
}
