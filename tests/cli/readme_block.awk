# Prints the want-th block of lines indented by four spaces (a Markdown code
# block), without the indentation.
/^    / { if (!inside) { inside = 1; ++block } if (block == want) print substr($0, 5); next }
{ inside = 0 }
