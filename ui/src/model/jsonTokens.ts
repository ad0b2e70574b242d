// One JSON token scanner for compaction and re-indentation. It never parses into values, so big
// numbers, "1.0", escapes and duplicate keys come out exactly as typed. Invalid JSON gives null.

import { JsonStreamFormatter } from './jsonStream';

const enum C {
  Tab = 9,
  Lf = 10,
  Cr = 13,
  Space = 32,
  Quote = 34,
  Comma = 44,
  Minus = 45,
  Dot = 46,
  Zero = 48,
  Nine = 57,
  Colon = 58,
  LBracket = 91,
  Backslash = 92,
  RBracket = 93,
  LBrace = 123,
  RBrace = 125,
}

const isWs = (c: number) => c === C.Space || c === C.Lf || c === C.Cr || c === C.Tab;
const isDigit = (c: number) => c >= C.Zero && c <= C.Nine;
const isHex = (c: number) => isDigit(c) || (c >= 65 && c <= 70) || (c >= 97 && c <= 102);

/** End index of the string token starting at `i` (the opening quote), or -1 when invalid. */
function scanString(t: string, i: number): number {
  const n = t.length;
  i++;
  for (;;) {
    // Fast path: jump to the next quote and check the stretch before it.
    const q = t.indexOf('"', i);
    if (q < 0) return -1;
    let j = i;
    while (j < q) {
      const c = t.charCodeAt(j);
      if (c < 0x20) return -1;
      if (c === C.Backslash) {
        const e = t.charCodeAt(j + 1);
        if (e === 117 /* u */) {
          if (j + 5 >= n) return -1;
          for (let k = 2; k < 6; k++) if (!isHex(t.charCodeAt(j + k))) return -1;
          j += 6;
        } else if (e === C.Quote || e === C.Backslash || e === 47 || e === 98 || e === 102 || e === 110 || e === 114 || e === 116) {
          j += 2;
        } else return -1;
      } else j++;
    }
    if (j === q) return q + 1;
    // An escaped quote swallowed the one found: keep looking after it.
    i = j;
  }
}

function scanNumber(t: string, i: number): number {
  if (t.charCodeAt(i) === C.Minus) i++;
  const c = t.charCodeAt(i);
  if (c === C.Zero) i++;
  else if (isDigit(c)) while (isDigit(t.charCodeAt(i))) i++;
  else return -1;
  if (t.charCodeAt(i) === C.Dot) {
    i++;
    if (!isDigit(t.charCodeAt(i))) return -1;
    while (isDigit(t.charCodeAt(i))) i++;
  }
  const e = t.charCodeAt(i);
  if (e === 101 || e === 69) {
    i++;
    const s = t.charCodeAt(i);
    if (s === 43 || s === C.Minus) i++;
    if (!isDigit(t.charCodeAt(i))) return -1;
    while (isDigit(t.charCodeAt(i))) i++;
  }
  return i;
}

function scanWord(t: string, i: number): number {
  for (const w of ['true', 'false', 'null']) if (t.startsWith(w, i)) return i + w.length;
  return -1;
}

/**
 * Walks the tokens; `emit` receives each token's span and its kind: 0 scalar, 1 open, 2 close,
 * 3 comma, 4 colon, with `empty` true for a close directly after its open. Returns false on invalid JSON.
 */
function walk(t: string, emit: (start: number, end: number, kind: number, empty: boolean) => void): boolean {
  const n = t.length;
  const stack: number[] = []; // open char codes
  // expect: 0 value, 1 value-or-close (after "["), 2 key-or-close (after "{"), 3 key, 4 colon, 5 comma-or-close
  let expect = 0;
  let done = false;
  let i = 0;
  while (i < n) {
    const c = t.charCodeAt(i);
    if (isWs(c)) {
      i++;
      continue;
    }
    if (done) return false;
    if (expect === 5) {
      const top = stack[stack.length - 1];
      if (c === C.Comma) {
        emit(i, i + 1, 3, false);
        expect = top === C.LBrace ? 3 : 0;
        i++;
        continue;
      }
      if ((c === C.RBrace && top === C.LBrace) || (c === C.RBracket && top === C.LBracket)) {
        stack.pop();
        emit(i, i + 1, 2, false);
        i++;
        if (stack.length === 0) done = true;
        continue;
      }
      return false;
    }
    if (expect === 4) {
      if (c !== C.Colon) return false;
      emit(i, i + 1, 4, false);
      expect = 0;
      i++;
      continue;
    }
    if (expect === 2 || expect === 1) {
      const close = expect === 2 ? C.RBrace : C.RBracket;
      if (c === close) {
        stack.pop();
        emit(i, i + 1, 2, true);
        i++;
        if (stack.length === 0) done = true;
        else expect = 5;
        continue;
      }
    }
    if (expect === 2 || expect === 3) {
      if (c !== C.Quote) return false;
      const end = scanString(t, i);
      if (end < 0) return false;
      emit(i, end, 0, false);
      i = end;
      expect = 4;
      continue;
    }
    // a value
    if (c === C.LBrace || c === C.LBracket) {
      stack.push(c);
      emit(i, i + 1, 1, false);
      expect = c === C.LBrace ? 2 : 1;
      i++;
      continue;
    }
    let end: number;
    if (c === C.Quote) end = scanString(t, i);
    else if (c === C.Minus || isDigit(c)) end = scanNumber(t, i);
    else end = scanWord(t, i);
    if (end < 0) return false;
    emit(i, end, 0, false);
    i = end;
    if (stack.length === 0) done = true;
    else expect = 5;
  }
  return done;
}

/** The text with white space outside strings dropped, or null when it is not JSON. */
export function compactJson(text: string): string | null {
  const parts: string[] = [];
  let runStart = -1;
  let runEnd = -1;
  const ok = walk(text, (s, e) => {
    if (s === runEnd) runEnd = e;
    else {
      if (runStart >= 0) parts.push(text.slice(runStart, runEnd));
      runStart = s;
      runEnd = e;
    }
  });
  if (!ok) return null;
  if (runStart >= 0) parts.push(text.slice(runStart, runEnd));
  return parts.join('');
}

/** The text re-indented (`indent` spaces per level, one member per line), or null when it is not JSON. */
export function formatJson(text: string, indent = 2): string | null {
  // The piece formatter over one piece: one re-indenter for whole texts and streamed ones.
  const f = new JsonStreamFormatter(indent);
  const head = f.push(text);
  const rest = f.end();
  return rest === null ? null : head + rest;
}

/** True when the text is one JSON value (surrounding white space allowed). */
export function isJsonText(text: string): boolean {
  return walk(text, () => {});
}
