# exit 2
# Files in the plug-in folder that are no plug-ins are named and skipped.
probe p
send p 0 still runs
