# vask-binkd.pl: runs VASK after every binkd session, with that session's
# facts. doc/binkd.md is its guide.
#
# binkd (built with perl, as Debian's is) loads one perl hooks file. Name
# this one in binkd.cfg, with its settings:
#
#   perl-hooks /usr/share/vask/vask-binkd.pl
#   perl-var vask_dir /srv/fido/vask
#   perl-var vask_netmail /srv/fido/netmail
#   perl-var vask_quiet 0
#   perl-var vask /usr/bin/vask
#
#   vask_dir      the folder of VASK.CFG and VASK.LOG
#   vask_netmail  the netmail folder for the operator's notice
#   vask_quiet    1: no notice (as vask -Q); 0 or unset: a notice
#   vask          the program; unset: vask, found on PATH
# A value that holds a blank is written in double quotes. A relative
# folder is taken from binkd's working directory, as binkd takes its own.
#
# Already have a hooks file (nodelist.pl, for instance)? binkd takes only
# one, so keep yours in perl-hooks and require this one from it:
#
#   require "/usr/share/vask/vask-binkd.pl";
#
# It takes only the hooks your file does not define. If your file defines
# on_log or after_session, call this file's own first in it:
#
#   sub on_log        { VaskBinkd::on_log(); ...your code...; return 1; }
#   sub after_session { my $level = VaskBinkd::after_session(); ...your code... }
#
# VaskBinkd::after_session gives VASK's exit level when VASK judged the
# session (0 outbound, 1 twit, 2 too little to be mail, 3 unprotected, 4
# protected), undef when VASK failed or was not run: binkd branches on no
# exit level, so your code may (toss the mail of a protected session).
#
# on_log must see each line before your code changes $_ (binkd drops a
# line whose $_ is emptied); it leaves $_ as it was.
#
# What it does. binkd forks a process for every session and runs every
# hook in it. on_log takes the session's received files from binkd's
# "NAME -> PATH" lines, the final paths, also where binkd renamed a file
# to a free name (README.TXT.1); after_recv's $file would name the file it
# wanted, not the one it wrote. after_session runs VASK once, as
# "VASK --binkd" with no shell between, and writes the session's facts to
# its standard input: NAME=VALUE records, each ended by a NUL byte, so that
# any name passes as binkd wrote it. VASK's lines go to binkd's log, each
# after "vask: ", and then its exit level with its meaning; a failure
# (VASK.CFG cannot be opened, the netmail folder cannot be entered, a
# runtime error, VASK missing or killed) is logged at binkd's error level
# ("?"), and binkd goes on in every case. A connection that gave no
# address runs nothing. When binkd loads it (at its start, and when it
# reads its configuration anew) it checks the settings and logs one line
# for each fault it finds.
#
# Perl's core modules only; binkd's own functions: Log.

package VaskBinkd;

use strict;
use warnings;
# binkd's variables are named once each here, in main.
no warnings 'once';
use Cwd ();
use Fcntl qw(F_GETFL F_SETFL O_NONBLOCK);
use POSIX ();

# The final paths of the files the running session has received, in the
# order received: filled by on_log, taken and emptied by after_session.
our @SessionFiles;
our %IsSessionFile;
# True while the hook itself writes to binkd's log: on_log, which sees
# those lines too, takes nothing from them.
our $Speaking = 0;

# binkd's log levels: 1 is its error level, marked "?"; 2, marked "+", is
# the level of a session's main lines (addr:, rcvd:, done). Level 0 would
# end the session process.
use constant { LOG_FAULT => 1, LOG_NEWS => 2 };

# The meaning of each level VASK ends with, for binkd's log. 98 and 99
# are failures.
my %LEVEL_MEANING = (
  0  => 'outbound session, nothing to judge',
  1  => 'twit session, files moved to the twit folder',
  2  => '100 bytes or fewer received, could not be mail',
  3  => 'unprotected session, files moved to the unprotected folder',
  4  => 'protected session, files left where binkd put them',
  98 => 'VASK.CFG cannot be opened',
  99 => 'the netmail folder cannot be entered',
);

sub Say {
  my ($level, $text) = @_;
  local $Speaking = 1;
  main::Log($level, $text);
}

# A folder or file as binkd and VASK use it: a relative one is taken from
# binkd's working directory, an absolute one is left exactly as written.
sub Absolute {
  my ($path) = @_;
  return $path if $path =~ m{\A/};
  my $here = Cwd::getcwd();
  return $path unless defined $here;
  return $here eq '/' ? "/$path" : "$here/$path";
}

sub Setting {
  my ($name) = @_;
  my $value = $main::config{$name};
  return defined $value && $value ne '' ? $value : undef;
}

sub IsQuiet {
  my $quiet = Setting('vask_quiet');
  return defined $quiet && $quiet ne '0' ? 1 : 0;
}

# The program to start: perl-var vask, or "vask"; a name without a slash
# is looked up on PATH, as a shell would. Gives its path, or undef and
# the reason.
sub FindProgram {
  my $program = Setting('vask') // 'vask';
  my $named = defined Setting('vask') ? "perl-var vask names $program, which" : "vask, the program,";
  if ($program !~ m{/}) {
    for my $dir (split /:/, $ENV{PATH} // '', -1) {
      my $candidate = ($dir eq '' ? '.' : $dir) . "/$program";
      return ($candidate) if -f $candidate && -x _;
    }
    return (undef, "$named is not on PATH (" . ($ENV{PATH} // '') . ')');
  }
  return (undef, "$named does not exist") unless -e $program;
  return (undef, "$named is not a program") unless -f _ && -x _;
  return ($program);
}

sub IsSameFolder {
  my ($one, $other) = @_;
  my @a = stat $one;
  my @b = stat $other;
  return $a[0] == $b[0] && $a[1] == $b[1] if @a && @b;
  return $one eq $other;
}

# The faults of the settings, one text each; none when VASK can do its
# work with them.
sub FindFaults {
  my @faults;
  my ($program, $why) = FindProgram();
  push @faults, $why unless defined $program;
  my $quiet = Setting('vask_quiet');
  push @faults, "perl-var vask_quiet is \"$quiet\": it takes 1 (no notice) or 0; taken as 1"
    if defined $quiet && $quiet ne '0' && $quiet ne '1';

  my $netmail = Setting('vask_netmail');
  if (!defined $netmail) {
    push @faults, 'perl-var vask_netmail is not set: VASK has no netmail folder for the notice';
  } elsif (!-d Absolute($netmail)) {
    push @faults, 'the netmail folder ' . Absolute($netmail) . ' (perl-var vask_netmail) '
      . (-e _ ? 'is not a folder' : 'does not exist');
  }

  my $dir = Setting('vask_dir');
  if (!defined $dir) {
    push @faults, 'perl-var vask_dir is not set: VASK has no VASK.CFG to read';
    return @faults;
  }
  my $config = Absolute($dir) . '/VASK.CFG';
  my $file;
  if (-d $config) {
    push @faults, 'VASK.CFG in ' . Absolute($dir) . ' (perl-var vask_dir) is a folder';
    return @faults;
  }
  if (!open($file, '<:raw', $config)) {
    push @faults, "VASK.CFG cannot be read in " . Absolute($dir) . " (perl-var vask_dir): $!";
    return @faults;
  }
  my @lines = map { s/\r?\n\z//r } grep { defined } (scalar(<$file>), scalar(<$file>));
  close $file;
  my @inbound = grep { defined } (Setting('inbound'), Setting('inbound_nonsecure'));
  my @roles = ('the unprotected folder', 'the twit folder');
  for my $number (1, 2) {
    my $role = $roles[$number - 1];
    my $folder = $lines[$number - 1];
    if (!defined $folder || $folder eq '') {
      push @faults, "VASK.CFG's line $number, $role, is empty";
      next;
    }
    my $where = Absolute($folder);
    if (!-d $where) {
      push @faults, "VASK.CFG's line $number names $role $folder, which "
        . (-e _ ? 'is not a folder' : 'does not exist');
      next;
    }
    for my $inbound (@inbound) {
      next unless IsSameFolder($where, Absolute($inbound));
      push @faults, "VASK.CFG's line $number names $role $folder, which is binkd's "
        . ($inbound eq ($main::config{inbound} // '') ? 'inbound' : 'inbound-nonsecure')
        . ' folder: its files would stay there';
      last;
    }
  }
  return @faults;
}

# Logs one line for each fault of the settings, or one that gives them.
sub CheckSettings {
  my @faults = FindFaults();
  Say(LOG_FAULT, "vask-binkd: $_") for @faults;
  return if @faults;
  my ($program) = FindProgram();
  Say(LOG_NEWS, 'vask-binkd: set up: ' . $program . ' after every session, VASK.CFG in '
    . Absolute(Setting('vask_dir')) . ', ' . (IsQuiet() ? 'no notice' : 'notices to ' . Absolute(Setting('vask_netmail'))));
}

# binkd's line for a file it has received, written once the file has its
# final name: "NAME -> PATH", NAME as the remote sent it (a blank is
# \x20 there, so NAME has none), PATH the file as it lies in the inbound
# folder. A session's first line starts a new list.
sub on_log {
  return 1 if $Speaking;
  my $level = $main::lvl // 0;
  my $line = $_;
  return 1 unless defined $line;
  if ($level == 2 && $line =~ /\A\S+ -> (.+)\z/s) {
    my $path = Absolute($1);
    push @SessionFiles, $path unless $IsSessionFile{$path}++;
  } elsif ($level == 2 && $line =~ /\A(?:incoming|outgoing) session with /) {
    @SessionFiles = ();
    %IsSessionFile = ();
  }
  return 1;
}

sub Record {
  my ($name, $value) = @_;
  $value = '' unless defined $value;
  return "$name=$value\0";
}

sub Facts {
  my @files = @_;
  my $inbound = $main::config{inbound} // '';
  my $nonsecure = $main::config{inbound_nonsecure} // $inbound;
  return join '',
    Record('vask-binkd', 1),
    Record('dir', Absolute(Setting('vask_dir'))),
    Record('netmail', Absolute(Setting('vask_netmail'))),
    Record('quiet', IsQuiet()),
    Record('call', $main::call ? 1 : 0),
    Record('secure', ($main::secure // 0) + 0),
    Record('rc', $main::rc ? 1 : 0),
    Record('bytes', ($main::bytes_rcvd // 0) + 0),
    Record('files', ($main::files_rcvd // 0) + 0),
    Record('start', ($main::start // 0) + 0),
    Record('sysop', $main::config{sysop}),
    (map { Record('addr', $_) } @main::addr),
    (map { Record('he', $_) } @main::he),
    Record('inbound', Absolute($inbound)),
    Record('inbound-nonsecure', Absolute($nonsecure)),
    (map { Record('file', $_) } @files);
}

# Writes the facts to VASK's standard input while it reads its standard
# output and error, line by line into binkd's log, so that neither side
# waits on the other however much either writes. Gives the wait status,
# whether VASK ended with a runtime error, and why it could not be started.
sub Converse {
  my ($program, $facts) = @_;
  my ($in_read, $in_write, $out_read, $out_write, $err_read, $err_write, $exec_read, $exec_write);
  pipe($in_read, $in_write) && pipe($out_read, $out_write) && pipe($err_read, $err_write)
    && pipe($exec_read, $exec_write)
    or return (undef, 0, "cannot make a pipe: $!");
  my $pid = fork();
  return (undef, 0, "cannot start a process: $!") unless defined $pid;
  if ($pid == 0) {
    # VASK gets the three pipes and nothing else of binkd's: a session
    # process holds its socket and a pipe of binkd's open across exec.
    # The pipe for a failed exec closes itself when exec works.
    POSIX::dup2(fileno($in_read), 0);
    POSIX::dup2(fileno($out_write), 1);
    POSIX::dup2(fileno($err_write), 2);
    my $keep = fileno($exec_write);
    my @open;
    if (opendir(my $listing, '/proc/self/fd')) {
      @open = grep { /\A\d+\z/ } readdir $listing;
      closedir $listing;
    } else {
      my $limit = POSIX::sysconf(POSIX::_SC_OPEN_MAX()) // 1024;
      @open = 3 .. ($limit > 65536 ? 65536 : $limit) - 1;
    }
    POSIX::close($_) for grep { $_ > 2 && $_ != $keep } @open;
    # And the signals as a program starts with them: a session of binkd
    # ignores SIGPIPE and blocks SIGCHLD and SIGHUP.
    $SIG{$_} = 'DEFAULT' for qw(PIPE CHLD HUP);
    POSIX::sigprocmask(POSIX::SIG_SETMASK(), POSIX::SigSet->new());
    { no warnings 'exec'; exec { $program } $program, '--binkd'; }
    my $why = "$!";
    POSIX::write($keep, $why, length $why);
    POSIX::_exit(127);
  }
  close $_ for ($in_read, $out_write, $err_write, $exec_write);
  my $exec_failure = do { local $/; <$exec_read> } // '';
  close $exec_read;
  if ($exec_failure ne '') {
    close $_ for ($in_write, $out_read, $err_read);
    waitpid($pid, 0);
    return (undef, 0, "cannot start $program: $exec_failure");
  }

  # Standard output's lines are VASK's console, standard error's its
  # warnings, which go to binkd's log at its error level. A runtime error
  # ends VASK's console with its line ("Runtime error 002 at 0006:0001.",
  # after the address when it came in the address line); any other run
  # ends with the line of its level.
  my $last_console_line = '';
  # VASK's own lines that say a file stayed, or no notice was written, at
  # the start of a console line (a file's name follows them, never leads).
  my ($not_moved, $no_notice) = (0, 0);
  my $say_line = sub {
    my ($level, $text) = @_;
    $text =~ s/\r\z//;
    return if $text eq '';
    if ($level == LOG_NEWS) {
      $last_console_line = $text;
      ++$not_moved if $text =~ /\ACould not move /;
      $no_notice = 1 if $text eq 'No free message number, notice not written';
    }
    Say($level, "vask: $text");
  };
  my %reading = (fileno($out_read) => [$out_read, LOG_NEWS, ''], fileno($err_read) => [$err_read, LOG_FAULT, '']);
  my $writing = $in_write;
  fcntl($writing, F_SETFL, fcntl($writing, F_GETFL, 0) | O_NONBLOCK);
  my $unwritten = $facts;
  while ($writing || %reading) {
    my ($can_read, $can_write) = ('', '');
    vec($can_read, $_, 1) = 1 for keys %reading;
    vec($can_write, fileno($writing), 1) = 1 if $writing;
    if (select($can_read, $can_write, undef, undef) < 0) {
      next if $!{EINTR};
      last;
    }
    if ($writing && vec($can_write, fileno($writing), 1)) {
      my $written = syswrite($writing, $unwritten);
      if (defined $written) {
        substr($unwritten, 0, $written, '');
      } elsif (!$!{EAGAIN} && !$!{EINTR}) {
        # VASK closed its input early: it says why itself.
        $unwritten = '';
      }
      if ($unwritten eq '') {
        close $writing;
        undef $writing;
      }
    }
    for my $fd (keys %reading) {
      next unless vec($can_read, $fd, 1);
      my ($handle, $level) = @{$reading{$fd}};
      my $got = sysread($handle, my $chunk, 65536);
      next if !defined $got && ($!{EINTR} || $!{EAGAIN});
      if (!$got) {
        $say_line->($level, $reading{$fd}[2]) if $reading{$fd}[2] ne '';
        close $handle;
        delete $reading{$fd};
        next;
      }
      $reading{$fd}[2] .= $chunk;
      $say_line->($level, $1) while $reading{$fd}[2] =~ s/\A([^\n]*)\n//;
    }
  }
  close $writing if $writing;
  close $_->[0] for values %reading;
  my $waited;
  do { $waited = waitpid($pid, 0) } while ($waited == -1 && $!{EINTR});
  my $runtime_error = $last_console_line =~ /Runtime error \d+ at [0-9A-F]{4}:[0-9A-F]{4}\.\z/ ? 1 : 0;
  return ($waited == $pid ? $? : undef, $runtime_error, undef, $not_moved, $no_notice);
}

# After every session, in its process: VASK judges the session and moves
# its files; the hook says in binkd's log what it answered. Gives VASK's
# exit level when it judged the session (0 to 4), for an operator's own
# after_session to branch on; undef when VASK failed or was not run.
sub after_session {
  my @files = @SessionFiles;
  @SessionFiles = ();
  %IsSessionFile = ();
  return unless @main::he;
  my $remote = $main::he[0];
  my $not_run = "vask-binkd: VASK not run after the session with $remote";
  my @missing = grep { !defined Setting($_) } qw(vask_dir vask_netmail);
  if (@missing) {
    Say(LOG_FAULT, "$not_run: perl-var " . join(' and ', @missing) . ' not set; its files stay where binkd put them');
    return;
  }
  my ($program, $why) = FindProgram();
  if (!defined $program) {
    Say(LOG_FAULT, "$not_run: $why; its files stay where binkd put them");
    return;
  }
  my ($status, $runtime_error, $failure, $not_moved, $no_notice) = Converse($program, Facts(@files));
  my $failed = "vask-binkd: VASK failed after the session with $remote";
  if (defined $failure) {
    Say(LOG_FAULT, "$failed: $failure");
    return;
  }
  if (!defined $status) {
    Say(LOG_FAULT, "$failed: its end was not seen");
    return;
  }
  if ($status & 127) {
    Say(LOG_FAULT, "$failed: killed by signal " . ($status & 127));
    return;
  }
  my $level = $status >> 8;
  if ($runtime_error) {
    Say(LOG_FAULT, "$failed: exit level $level, a runtime error");
    return;
  }
  if ($level > 4) {
    Say(LOG_FAULT, "$failed: exit level $level (" . ($LEVEL_MEANING{$level} // 'no level VASK ends with') . ')');
    return;
  }
  my $meaning = $LEVEL_MEANING{$level};
  $meaning .= ', notice written' if $level == 3 && !IsQuiet() && !$no_notice;
  Say(LOG_NEWS, "vask-binkd: exit level $level ($meaning)");
  # A file VASK could not move stays where binkd put them, with the toss:
  # said where an operator looks.
  Say(LOG_FAULT, "vask-binkd: $not_moved file(s) of the session with $remote could not be moved: they stay where "
                 . "binkd put them (VASK's lines above say why)") if $not_moved;
  return $level;
}

# Loaded as binkd's perl-hooks file, the hook takes binkd's hooks; required
# from another hooks file, it takes only those that file does not define.
for my $hook (qw(on_log after_session)) {
  no strict 'refs';
  *{"main::$hook"} = \&{"VaskBinkd::$hook"} unless defined &{"main::$hook"};
}

# binkd loads this file, with its configuration read, at its start and
# anew whenever it reads its configuration again (SIGHUP, -C), but calls
# on_start only at its start: the settings are checked as it is loaded.
CheckSettings() if defined &main::Log;

1;
