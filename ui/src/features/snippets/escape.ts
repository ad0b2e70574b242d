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

/**
 * JSON text used as a Python literal: true, false and null outside strings become True, False and
 * None. Strings are copied untouched (JSON string escapes are valid Python escapes).
 */
export function jsonToPython(json: string): string {
  return json.replace(/"[^"\\]*(?:\\.[^"\\]*)*"|true|false|null/g, (t) =>
    t.charCodeAt(0) === 34 ? (t.includes('\\/') ? t.replace(/\\(.)/g, (e, c) => (c === '/' ? '/' : e)) : t) : t === 'true' ? 'True' : t === 'false' ? 'False' : 'None',
  );
}
