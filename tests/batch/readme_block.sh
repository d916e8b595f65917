# Sourced by the recipe tests: `readme_block README REGEX` prints the first sh block of the README's
# section "Sharding over machines" that has a line matching REGEX, as written.
readme_block() {
    awk -v want="$2" '/^### Sharding over machines/ { section = 1 }
        section && /^```sh/ { block = ""; found = 0; inside = 1; next }
        inside && /^```/ { inside = 0; if (found) { printf "%s", block; exit } next }
        inside { block = block $0 "\n"; if ($0 ~ want) found = 1 }' "$1"
}
