#!/usr/bin/env python3
"""Checks vizo's JSON documents against docs/vizo.schema.json, many in one run.

  validate_json.py SCHEMA DOCUMENTS   one JSON document per line (as the
                                      tests collect them); each is checked
  validate_json.py SCHEMA --markdown FILE
                                      every ```json block of the file is
                                      checked, and every command the schema
                                      names must have an example there

Prints one line per document that fails, naming it and every reason, and
exits 1 if any failed (2 for a missing library or an unreadable file).
"""

import json
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is missing (scripts/install-deps.sh installs it)", file=sys.stderr)
    sys.exit(2)


def validator_for(schema_path):
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    return schema, jsonschema.Draft202012Validator(schema)


def problems(validator, document):
    return sorted(
        "/".join(str(p) for p in error.absolute_path) + ": " + error.message for error in validator.iter_errors(document)
    )


def markdown_examples(path):
    """The ```json blocks of a Markdown file, with the line each starts on."""
    examples, block, start = [], None, 0
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            fence = line.strip()
            if block is None and fence == "```json":
                block, start = [], number + 1
            elif block is not None and fence == "```":
                examples.append((start, "".join(block)))
                block = None
            elif block is not None:
                block.append(line)
    return examples


def main(argv):
    if len(argv) == 3:
        schema_path, documents_path, markdown = argv[1], argv[2], False
    elif len(argv) == 4 and argv[2] == "--markdown":
        schema_path, documents_path, markdown = argv[1], argv[3], True
    else:
        print(__doc__, file=sys.stderr)
        return 2
    schema, validator = validator_for(schema_path)

    if markdown:
        documents = [("line %d" % start, text) for start, text in markdown_examples(documents_path)]
    else:
        with open(documents_path, encoding="utf-8") as f:
            documents = [("document %d" % n, line) for n, line in enumerate(f, 1) if line.strip()]

    failed = 0
    commands = set()
    for where, text in documents:
        try:
            document = json.loads(text)
        except ValueError as e:
            print("%s: not JSON: %s" % (where, e))
            failed += 1
            continue
        if isinstance(document, dict):
            commands.add(document.get("command"))
        reasons = problems(validator, document)
        if reasons:
            failed += 1
            print("%s (%s): %s" % (where, document.get("command") if isinstance(document, dict) else "?", "; ".join(reasons)))

    if markdown:
        for command in schema["properties"]["command"]["enum"]:
            if command not in commands:
                print("%s: no example of %s" % (documents_path, command))
                failed += 1
    print("%d of %d documents valid" % (len(documents) - min(failed, len(documents)), len(documents)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
