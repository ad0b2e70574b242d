// Each language's own quoting, so a snippet sends the request's exact bytes and request text never
// becomes code. Backslashes are always escaped first.

/** One single-quoted shell word: each ' written '\''. Nothing inside is expanded by sh. */
export const shellWord = (s: string): string => "'" + s.replaceAll("'", "'\\''") + "'";

/** The method bare when it is a plain token, else quoted like any other text. */
export const shellMethod = (m: string): string => (/^[A-Za-z0-9_-]+$/.test(m) ? m : shellWord(m));

// Bodies can be megabytes: each escape is a chain of single-character replaceAll passes, skipped when
// the character does not occur (far faster than one pass with a callback per match).
/** Every `from` replaced by `to` ($ in `to` taken literally). */
const swap = (s: string, from: string, to: string) => (s.includes(from) ? s.replaceAll(from, to.replaceAll('$', '$$$$')) : s);
const chain = (pairs: [string, string][]) => (s: string) => pairs.reduce((t, [from, to]) => swap(t, from, to), s);
const BACKSLASH: [string, string] = ['\\', '\\\\'];
const LINE_BREAKS: [string, string][] = [
  ['\n', '\\n'],
  ['\r', '\\r'],
];

/** Inside '…' in JavaScript (also Node). */
export const jsSingle = chain([BACKSLASH, ["'", "\\'"], ...LINE_BREAKS, ['\u2028', '\\u2028'], ['\u2029', '\\u2029']]);

/** Inside "…" in Python. */
export const pyDouble = chain([BACKSLASH, ['"', '\\"'], ...LINE_BREAKS]);

/** Inside '''…''' in Python: line feeds stay as written; a carriage return would be folded by the parser. */
export const pyTripleSingle = chain([BACKSLASH, ["'", "\\'"], ['\r', '\\r']]);

/** Inside '…' in PHP: only \ and ' are special. */
export const phpSingle = chain([BACKSLASH, ["'", "\\'"]]);

/** Inside "…" in PHP: no variable interpolation. */
export const phpDouble = chain([BACKSLASH, ['"', '\\"'], ['$', '\\$'], ...LINE_BREAKS]);

/** Inside "…" in Java. */
export const javaDouble = chain([BACKSLASH, ['"', '\\"'], ...LINE_BREAKS]);

/** Inside '…' in Dart: no $ interpolation. */
export const dartSingle = chain([BACKSLASH, ["'", "\\'"], ['$', '\\$'], ...LINE_BREAKS]);

/** JSON text used as Dart source: JSON strings are Dart strings once $ is escaped. */
export const dartJson = (json: string): string => swap(json, '$', '\\$');

const PY_LITERALS: Record<string, string> = { true: 'True', false: 'False', null: 'None' };

/**
 * JSON text used as a Python literal: true, false and null outside strings become True, False and
 * None; JSON's \/ in a string becomes a plain slash (Python would keep the backslash). Everything else
 * is copied as it is (JSON string escapes are Python escapes). The scan jumps from quote to quote and
 * only the changed places are cut out, so a megabyte body costs about one pass.
 */
export function jsonToPython(json: string): string {
  const edits: [number, number, string][] = [];
  const n = json.length;
  let nextSlash = json.indexOf('\\/');
  let i = 0;
  while (i < n) {
    const open = json.indexOf('"', i);
    const stop = open < 0 ? n : open;
    for (let p = i; p < stop; p++) {
      const c = json.charCodeAt(p);
      // t, f, n: the only letters outside strings besides a number's e and E.
      if (c !== 116 && c !== 102 && c !== 110) continue;
      const word = c === 116 ? 'true' : c === 102 ? 'false' : 'null';
      if (json.startsWith(word, p)) {
        edits.push([p, p + word.length, PY_LITERALS[word]]);
        p += word.length - 1;
      }
    }
    if (open < 0) break;
    let close = n;
    for (let k = json.indexOf('"', open + 1); k >= 0; k = json.indexOf('"', k + 1)) {
      let b = k - 1;
      while (json.charCodeAt(b) === 92) b--;
      // An even run of backslashes before the quote: it ends the string.
      if ((k - 1 - b) % 2 === 0) {
        close = k + 1;
        break;
      }
    }
    // The next \/ is looked up once and reused until the scan passes it.
    if (nextSlash >= 0 && nextSlash < open) nextSlash = json.indexOf('\\/', open);
    if (nextSlash >= 0 && nextSlash < close) {
      const str = json.slice(open, close).replace(/\\(.)/g, (e, c: string) => (c === '/' ? '/' : e));
      edits.push([open, close, str]);
    }
    i = close;
  }
  if (edits.length === 0) return json;
  let out = '';
  let at = 0;
  for (const [from, to, text] of edits) {
    out += json.slice(at, from) + text;
    at = to;
  }
  return out + json.slice(at);
}
