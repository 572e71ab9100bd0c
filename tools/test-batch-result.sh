# One test's result from its batch (tools/test-batch): prints the test's
# output and exits with its status (0 passed, 1 failed, 77 skipped).
#   sh test-batch-result.sh <batch folder> <index of the test in the batch>
cat "$1/$2.out" 2>/dev/null
if [ ! -r "$1/$2.status" ]; then
  echo "No result: its batch ($1) did not run it."
  exit 1
fi
read -r status < "$1/$2.status"
exit "$status"
