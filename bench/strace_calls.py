# The system calls of one run as strace -c counted them: each call's
# count, and the total. Attributes set through a descriptor, or on a name
# without following a link, count as attribute writes (setxattr). Used by
# bench/run.sh and bench/binkd.sh.
def strace_calls(path):
    counts, total = {}, 0
    for line in open(path):
        fields = line.split()
        if len(fields) >= 5 and fields[0][0].isdigit():
            if fields[-1] == "total":
                total = int(fields[3])
            else:
                counts[fields[-1]] = int(fields[3])
    counts["setxattr"] = counts.get("setxattr", 0) + counts.pop("fsetxattr", 0) + counts.pop("lsetxattr", 0)
    return counts, total
