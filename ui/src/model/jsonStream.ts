// Re-indentation of a JSON text handed over in pieces: the same output as formatJson over the whole text,
// each piece's share given back as soon as the piece is read. Tokens may span pieces. Nothing is parsed
// into values, so numbers, escapes and keys come out exactly as sent.
import { unitsText, type UnitLineEncoder } from './lineCoder';

const enum C {
  Tab = 9,
  Lf = 10,
  Cr = 13,
  Space = 32,
  Quote = 34,
  Plus = 43,
  Comma = 44,
  Minus = 45,
  Dot = 46,
  Zero = 48,
  Nine = 57,
  Colon = 58,
  UpperE = 69,
  LBracket = 91,
  Backslash = 92,
  RBracket = 93,
  LowerE = 101,
  LowerU = 117,
  LBrace = 123,
  RBrace = 125,
}

// What comes next: a value, a value or "]" (after "["), a key or "}" (after "{"), a key, ":", "," or a close.
const enum Expect {
  Value,
  ValueOrClose,
  KeyOrClose,
  Key,
  Colon,
  CommaOrClose,
}

// The token being read when a piece ended inside it.
const enum Tok {
  None,
  String,
  Number,
  Word,
}

// Number states: after "-", after "0", in the integer digits, after ".", in the fraction, after "e",
// after the exponent sign, in the exponent digits.
const enum Num {
  Minus,
  Zero,
  Int,
  Dot,
  Frac,
  Exp,
  ExpSign,
  ExpDigits,
}

const isWs = (c: number) => c === C.Space || c === C.Lf || c === C.Cr || c === C.Tab;
const isDigit = (c: number) => c >= C.Zero && c <= C.Nine;
const isHex = (c: number) => isDigit(c) || (c >= 65 && c <= 70) || (c >= 97 && c <= 102);
const ESCAPES = new Set([C.Quote, C.Backslash, 47, 98, 102, 110, 114, 116]);
const WORDS: Record<number, string> = { 116: 'true', 102: 'false', 110: 'null' };
const numberEnds = (s: Num) => s === Num.Zero || s === Num.Int || s === Num.Frac || s === Num.ExpDigits;

export class JsonStreamFormatter {
  private buf = new Uint16Array(1 << 16);
  private pos = 0;
  private readonly stack: number[] = [];
  private expect = Expect.Value;
  private done = false;
  private failed = false;
  private depth = 0;
  /** A container was just opened: its line break waits for the next token (none when it closes at once). */
  private opened = false;
  private tok = Tok.None;
  /** String: 0 plain, 1 after "\", 2–5 hex digits of "\u" still to come (5 = four). Number: its state. */
  private sub = 0;
  private word = '';
  private wordAt = 0;
  /** The string being read is a key. */
  private isKey = false;

  /**
   * `wellFormed`: the pieces never hold a lone surrogate (they come from a UTF-8 decoder), so the output
   * may be made by one UTF-16 decoding call instead of code unit by code unit.
   * `lines`: each output line goes straight to this coder as it is completed, and no text is given back
   * (push and end answer ""; the coder's batches are the output). The output buffer then holds one line.
   */
  constructor(
    private readonly indent = 2,
    private readonly wellFormed = false,
    private readonly lines: UnitLineEncoder | null = null,
  ) {}

  /** False once the text is known not to be JSON; the pieces given back so far are then to be dropped. */
  get ok(): boolean {
    return !this.failed;
  }

  /** The formatted share of one more piece ("" once the text turned out not to be JSON). */
  push(piece: string): string {
    if (!this.failed && !this.read(piece)) this.failed = true;
    return this.lines ? '' : this.take();
  }

  /** The rest of the output when the text ended here, or null when the whole text is not JSON. */
  end(): string | null {
    if (this.failed) return null;
    if (this.tok === Tok.Number) {
      if (!numberEnds(this.sub)) return null;
      this.tok = Tok.None;
      this.afterValue();
    }
    if (this.tok !== Tok.None || !this.done) return null;
    if (!this.lines) return this.take();
    this.lines.add(this.buf, 0, this.pos);
    this.pos = 0;
    return '';
  }

  private room(n: number) {
    if (this.pos + n <= this.buf.length) return;
    let size = this.buf.length * 2;
    while (size < this.pos + n) size *= 2;
    const next = new Uint16Array(size);
    next.set(this.buf.subarray(0, this.pos));
    this.buf = next;
  }

  private put(c: number) {
    if (this.pos >= this.buf.length) this.room(1);
    this.buf[this.pos++] = c;
  }

  private newline(depth: number) {
    const n = depth * this.indent;
    if (this.lines) {
      // The line is complete: coded now, and the buffer starts the next one.
      this.lines.add(this.buf, 0, this.pos);
      this.pos = 0;
    } else this.put(C.Lf);
    this.room(n);
    // A loop: most indents are a few spaces, less than the cost of a fill call.
    const buf = this.buf;
    for (let i = 0; i < n; i++) buf[this.pos + i] = C.Space;
    this.pos += n;
  }

  private take(): string {
    const text = unitsText(this.buf, this.pos, this.wellFormed);
    this.pos = 0;
    return text;
  }

  /** A token other than a close starts: the line break of a container just opened goes first. */
  private startToken() {
    if (this.opened) {
      this.opened = false;
      this.newline(this.depth);
    }
  }

  private afterValue() {
    if (this.stack.length === 0) this.done = true;
    else this.expect = Expect.CommaOrClose;
  }

  private read(t: string): boolean {
    const n = t.length;
    let i = 0;
    while (i < n) {
      // Inside a token that the last piece left open.
      if (this.tok === Tok.String) {
        i = this.readString(t, i);
        if (i < 0) return false;
        continue;
      }
      if (this.tok === Tok.Number) {
        const c = t.charCodeAt(i);
        const next = this.numberStep(c);
        if (next === -1) return false;
        if (next === -2) {
          // The number ended before this character, which is read as the next token.
          this.tok = Tok.None;
          this.afterValue();
          continue;
        }
        this.sub = next;
        this.put(c);
        i++;
        continue;
      }
      if (this.tok === Tok.Word) {
        const c = t.charCodeAt(i);
        if (c !== this.word.charCodeAt(this.wordAt)) return false;
        this.put(c);
        i++;
        if (++this.wordAt === this.word.length) {
          this.tok = Tok.None;
          this.afterValue();
        }
        continue;
      }
      const c = t.charCodeAt(i);
      if (isWs(c)) {
        i++;
        continue;
      }
      if (this.done) return false;
      const ex = this.expect;
      if (ex === Expect.CommaOrClose) {
        const top = this.stack[this.stack.length - 1];
        if (c === C.Comma) {
          this.put(C.Comma);
          this.newline(this.depth);
          this.expect = top === C.LBrace ? Expect.Key : Expect.Value;
          i++;
          continue;
        }
        if ((c === C.RBrace && top === C.LBrace) || (c === C.RBracket && top === C.LBracket)) {
          this.stack.pop();
          this.newline(--this.depth);
          this.put(c);
          i++;
          this.afterValue();
          continue;
        }
        return false;
      }
      if (ex === Expect.Colon) {
        if (c !== C.Colon) return false;
        this.room(2);
        this.buf[this.pos++] = C.Colon;
        this.buf[this.pos++] = C.Space;
        this.expect = Expect.Value;
        i++;
        continue;
      }
      if (ex === Expect.KeyOrClose || ex === Expect.ValueOrClose) {
        if (c === (ex === Expect.KeyOrClose ? C.RBrace : C.RBracket)) {
          // An empty container stays on one line.
          this.stack.pop();
          this.opened = false;
          this.depth--;
          this.put(c);
          i++;
          this.afterValue();
          continue;
        }
      }
      if (ex === Expect.KeyOrClose || ex === Expect.Key) {
        if (c !== C.Quote) return false;
        this.startToken();
        this.isKey = true;
        this.beginString();
        i++;
        continue;
      }
      // A value.
      this.startToken();
      if (c === C.LBrace || c === C.LBracket) {
        this.stack.push(c);
        this.put(c);
        this.depth++;
        this.opened = true;
        this.expect = c === C.LBrace ? Expect.KeyOrClose : Expect.ValueOrClose;
        i++;
        continue;
      }
      if (c === C.Quote) {
        this.isKey = false;
        this.beginString();
        i++;
        continue;
      }
      if (c === C.Minus || isDigit(c)) {
        this.tok = Tok.Number;
        this.sub = c === C.Minus ? Num.Minus : c === C.Zero ? Num.Zero : Num.Int;
        this.put(c);
        i++;
        continue;
      }
      const word = WORDS[c];
      if (!word) return false;
      this.tok = Tok.Word;
      this.word = word;
      this.wordAt = 1;
      this.put(c);
      i++;
    }
    return true;
  }

  private beginString() {
    this.tok = Tok.String;
    this.sub = 0;
    this.put(C.Quote);
  }

  /** Reads string characters from `i`; the index after what was read, or -1 when invalid. */
  private readString(t: string, i: number): number {
    const n = t.length;
    while (i < n) {
      const s = this.sub;
      if (s === 0) {
        // Plain characters up to the next quote (or the piece's end) are checked and copied at once.
        const q = t.indexOf('"', i);
        const stop = q < 0 ? n : q;
        this.room(stop - i + 1);
        const buf = this.buf;
        let pos = this.pos;
        let j = i;
        for (; j < stop; j++) {
          const c = t.charCodeAt(j);
          if (c < 0x20 || c === C.Backslash) break;
          buf[pos++] = c;
        }
        this.pos = pos;
        i = j;
        if (i >= n) break;
        const c = t.charCodeAt(i);
        if (c < 0x20) return -1;
        this.put(c);
        i++;
        if (c === C.Backslash) this.sub = 1;
        else {
          this.tok = Tok.None;
          if (this.isKey) this.expect = Expect.Colon;
          else this.afterValue();
          return i;
        }
        continue;
      }
      const c = t.charCodeAt(i);
      if (s === 1) {
        if (c === C.LowerU) this.sub = 5;
        else if (ESCAPES.has(c)) this.sub = 0;
        else return -1;
      } else {
        if (!isHex(c)) return -1;
        this.sub = s === 2 ? 0 : s - 1;
      }
      this.put(c);
      i++;
    }
    return i;
  }

  /** The next number state for `c`; -2 when the number ended before `c`, -1 when invalid. */
  private numberStep(c: number): number {
    const s = this.sub as Num;
    const digit = isDigit(c);
    switch (s) {
      case Num.Minus:
        return c === C.Zero ? Num.Zero : digit ? Num.Int : -1;
      case Num.Zero:
      case Num.Int:
        if (digit) return s === Num.Zero ? -1 : Num.Int;
        if (c === C.Dot) return Num.Dot;
        if (c === C.LowerE || c === C.UpperE) return Num.Exp;
        return -2;
      case Num.Dot:
        return digit ? Num.Frac : -1;
      case Num.Frac:
        if (digit) return Num.Frac;
        if (c === C.LowerE || c === C.UpperE) return Num.Exp;
        return -2;
      case Num.Exp:
        return c === C.Plus || c === C.Minus ? Num.ExpSign : digit ? Num.ExpDigits : -1;
      case Num.ExpSign:
        return digit ? Num.ExpDigits : -1;
      default:
        return digit ? Num.ExpDigits : -2;
    }
  }
}
