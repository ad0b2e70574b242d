// Each language's own quoting, so a snippet sends the request's exact bytes and request text never
// becomes code. Backslashes are always escaped first.

/** One single-quoted shell word: each ' written '\''. Nothing inside is expanded by sh. */
export const shellWord = (s: string): string => "'" + s.replace(/'/g, "'\\''") + "'";

/** The method bare when it is a plain token, else quoted like any other text. */
export const shellMethod = (m: string): string => (/^[A-Za-z0-9_-]+$/.test(m) ? m : shellWord(m));

const lineBreaks = (s: string) => s.replace(/\n/g, '\\n').replace(/\r/g, '\\r');

/** Inside '…' in JavaScript (also Node). */
export const jsSingle = (s: string): string =>
  lineBreaks(s.replace(/\\/g, '\\\\').replace(/'/g, "\\'")).replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029');

/** Inside "…" in Python. */
export const pyDouble = (s: string): string => lineBreaks(s.replace(/\\/g, '\\\\').replace(/"/g, '\\"'));

/** Inside '''…''' in Python: line feeds stay as written; a carriage return would be folded by the parser. */
export const pyTripleSingle = (s: string): string => s.replace(/\\/g, '\\\\').replace(/'/g, "\\'").replace(/\r/g, '\\r');

/** Inside '…' in PHP: only \ and ' are special. */
export const phpSingle = (s: string): string => s.replace(/\\/g, '\\\\').replace(/'/g, "\\'");

/** Inside "…" in PHP: no variable interpolation. */
export const phpDouble = (s: string): string => lineBreaks(s.replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/\$/g, '\\$'));

/** Inside "…" in Java. */
export const javaDouble = (s: string): string => lineBreaks(s.replace(/\\/g, '\\\\').replace(/"/g, '\\"'));

/** Inside '…' in Dart: no $ interpolation. */
export const dartSingle = (s: string): string => lineBreaks(s.replace(/\\/g, '\\\\').replace(/'/g, "\\'").replace(/\$/g, '\\$'));

/** JSON text used as Dart source: JSON strings are Dart strings once $ is escaped. */
export const dartJson = (json: string): string => json.replace(/\$/g, '\\$');

/**
 * JSON text used as a Python literal: true, false and null outside strings become True, False and
 * None. Strings are copied untouched (JSON string escapes are valid Python escapes).
 */
export function jsonToPython(json: string): string {
  const special = /["\\]/g;
  let out = '';
  let i = 0;
  while (i < json.length) {
    const c = json[i];
    if (c === '"') {
      // JSON's \/ is a plain slash; Python would keep the backslash.
      special.lastIndex = i + 1;
      let from = i;
      let j = i + 1;
      for (;;) {
        const m = special.exec(json);
        if (!m) {
          j = json.length;
          break;
        }
        j = m.index;
        if (json[j] === '"') break;
        if (json[j + 1] === '/') {
          out += json.slice(from, j) + '/';
          from = j + 2;
        }
        special.lastIndex = j + 2;
      }
      out += json.slice(from, j + 1);
      i = j + 1;
    } else if (json.startsWith('true', i)) {
      out += 'True';
      i += 4;
    } else if (json.startsWith('false', i)) {
      out += 'False';
      i += 5;
    } else if (json.startsWith('null', i)) {
      out += 'None';
      i += 4;
    } else {
      // Copy the run up to the next token that needs a look.
      let j = i + 1;
      while (j < json.length && !'"tfn'.includes(json[j])) j++;
      out += json.slice(i, j);
      i = j;
    }
  }
  return out;
}
