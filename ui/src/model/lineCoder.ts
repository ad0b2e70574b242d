// A text that arrives in pieces, coded as its lines for an editor document made elsewhere (the page, while
// the formatter worker formats): each line as the number of an entry of a dictionary that both sides grow
// in step, the new entries sent once. Lines repeat a lot in formatted JSON (closing brackets, the same
// key and value in every record), and a line sent as a number shares the page's one string of it, so the
// document holds far fewer strings. Line breaks are "\n", "\r\n" and "\r", as in the editor.

/** One batch: the lines completed by a piece, and the dictionary entries that first appear in it. */
export interface CodedLines {
  /** Entry numbers, one per line, in order. */
  ids: Uint32Array;
  /** The new entries, numbered on from the ones sent before. */
  fresh: string[];
  /** The dictionary starts again from 0 before this batch's entries (the sender dropped its entries). */
  reset: boolean;
  /** The text's last batch: its last line is the text's last line (no line break after it). */
  end: boolean;
}

/** Lines longer than this are sent as they are, never kept in the dictionary. */
const MAX_KEPT_LINE = 256;

export class LineEncoder {
  private readonly dict = new Map<string, number>();
  private next = 0;
  private carry = '';
  private resetNext = false;
  /** The last piece ended with "\r" (held back, it may be the first half of "\r\n"). */
  private heldCR = false;

  /** `limit`: entries kept at most; then the dictionary starts again (memory stays bounded). */
  constructor(private readonly limit = 1 << 16) {}

  /** The lines that `piece` completes (the text after its last line break waits for the next piece). */
  push(piece: string): CodedLines {
    return this.code(piece, false);
  }

  /** The rest: the last line (possibly empty), after the text's end. */
  end(): CodedLines {
    return this.code('', true);
  }

  private code(piece: string, end: boolean): CodedLines {
    let text = piece;
    if (this.heldCR) {
      // The last piece ended with "\r" (its line went with it): a "\n" right after belongs to that break.
      this.heldCR = false;
      if (text.charCodeAt(0) === 10) text = text.slice(1);
    }
    if (!end && text.charCodeAt(text.length - 1) === 13) {
      this.heldCR = true;
      text = text.slice(0, -1);
    }
    // The engine's split where the only line break is "\n" (formatted JSON always); else "\r\n" and "\r"
    // count too. The carry joins the first line only: the piece itself is never copied.
    const parts = text.indexOf('\r') < 0 ? text.split('\n') : text.split(/\r\n?|\n/);
    parts[0] = this.carry + parts[0];
    this.carry = '';
    // Without a break after it, the last part waits for the next piece.
    const whole = end || this.heldCR ? parts.length : parts.length - 1;
    if (whole < parts.length) this.carry = parts[parts.length - 1];
    const ids = new Uint32Array(whole);
    const fresh: string[] = [];
    const reset = this.resetNext;
    this.resetNext = false;
    const dict = this.dict;
    const code = (line: string) => {
      let id = line.length <= MAX_KEPT_LINE ? dict.get(line) : undefined;
      if (id === undefined) {
        id = this.next++;
        fresh.push(line);
        if (line.length <= MAX_KEPT_LINE) dict.set(line, id);
      }
      return id;
    };
    for (let i = 0; i < whole; i++) ids[i] = code(parts[i]);
    // Starting again only between batches, so that no batch mixes two dictionaries.
    if (this.next >= this.limit) {
      dict.clear();
      this.next = 0;
      this.resetNext = true;
    }
    return { ids, fresh, reset, end };
  }
}

/**
 * The same coding for lines handed over as code units (the JSON formatter's output buffer, one line at a
 * time): a line seen before costs a hash and a comparison and makes no string; new lines are gathered into
 * one buffer and made into strings by one decoding and one split per batch. Lines never hold a line break.
 */
export class UnitLineEncoder {
  private readonly mask: number;
  /** Per table slot: the entry's number + 1 (0: free), its hash, and where its code units are in `pool`. */
  private readonly slotId: Int32Array;
  private readonly slotHash: Int32Array;
  private readonly slotAt: Uint32Array;
  private readonly slotLen: Uint16Array;
  private pool = new Uint16Array(1 << 16);
  private poolPos = 0;
  private kept = 0;
  private next = 0;
  private resetNext = false;
  private ids = new Uint32Array(1 << 14);
  private count = 0;
  /** The batch's new lines, each followed by "\n". */
  private fresh = new Uint16Array(1 << 16);
  private freshPos = 0;
  private freshCount = 0;

  /**
   * `wellFormed`: the lines never hold a lone surrogate, so the new lines are made by one UTF-16 decoding.
   * `limit`: entries kept at most; then the dictionary starts again after the batch.
   */
  constructor(
    private readonly wellFormed = false,
    private readonly limit = 1 << 16,
  ) {
    let size = 2;
    while (size < limit * 2) size *= 2;
    this.mask = size - 1;
    this.slotId = new Int32Array(size);
    this.slotHash = new Int32Array(size);
    this.slotAt = new Uint32Array(size);
    this.slotLen = new Uint16Array(size);
  }

  /** One whole line: `units[from..to)`. */
  add(units: Uint16Array, from: number, to: number): void {
    const len = to - from;
    let id = -1;
    let slot = -1;
    let h = 0;
    if (len <= MAX_KEPT_LINE) {
      h = -2128831035;
      for (let i = from; i < to; i++) h = Math.imul(h ^ units[i], 16777619);
      const { slotId, slotHash, slotLen, slotAt, pool, mask } = this;
      for (slot = h & mask; slotId[slot] !== 0; slot = (slot + 1) & mask) {
        if (slotHash[slot] !== h || slotLen[slot] !== len) continue;
        let j = slotAt[slot];
        let i = from;
        while (i < to && pool[j] === units[i]) {
          i++;
          j++;
        }
        if (i === to) {
          id = slotId[slot] - 1;
          break;
        }
      }
    }
    if (id < 0) {
      id = this.next++;
      this.addFresh(units, from, to);
      // Kept unless the table is full (then the dictionary starts again after this batch).
      if (slot >= 0 && this.kept < this.limit) {
        if (this.poolPos + len > this.pool.length) this.pool = grown(this.pool, this.poolPos + len);
        this.pool.set(units.subarray(from, to), this.poolPos);
        this.slotId[slot] = id + 1;
        this.slotHash[slot] = h;
        this.slotAt[slot] = this.poolPos;
        this.slotLen[slot] = len;
        this.poolPos += len;
        this.kept++;
      }
    }
    if (this.count >= this.ids.length) {
      const more = new Uint32Array(this.ids.length * 2);
      more.set(this.ids);
      this.ids = more;
    }
    this.ids[this.count++] = id;
  }

  private addFresh(units: Uint16Array, from: number, to: number) {
    const need = this.freshPos + (to - from) + 1;
    if (need > this.fresh.length) this.fresh = grown(this.fresh, need);
    this.fresh.set(units.subarray(from, to), this.freshPos);
    this.freshPos += to - from;
    this.fresh[this.freshPos++] = 10;
    this.freshCount++;
  }

  /** The lines added since the last batch; `end`: the last of them is the text's last line. */
  take(end: boolean): CodedLines {
    const ids = this.ids.slice(0, this.count);
    let fresh: string[] = [];
    if (this.freshCount) {
      // The text of the new lines without the "\n" after the last one, split once.
      fresh = unitsText(this.fresh, this.freshPos - 1, this.wellFormed).split('\n');
    }
    const reset = this.resetNext;
    this.resetNext = false;
    this.count = 0;
    this.freshPos = 0;
    this.freshCount = 0;
    if (this.kept >= this.limit || this.next >= this.limit) {
      this.slotId.fill(0);
      this.poolPos = 0;
      this.kept = 0;
      this.next = 0;
      this.resetNext = true;
    }
    return { ids, fresh, reset, end };
  }
}

const grown = (a: Uint16Array, need: number) => {
  let size = a.length * 2;
  while (size < need) size *= 2;
  const b = new Uint16Array(size);
  b.set(a);
  return b;
};

const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;
let utf16: TextDecoder | null = null;

/** `units[0..n)` as text; one decoding call when they hold no lone surrogate. */
export function unitsText(units: Uint16Array, n: number, wellFormed: boolean): string {
  if (wellFormed && LITTLE_ENDIAN && typeof TextDecoder !== 'undefined') {
    utf16 ??= new TextDecoder('utf-16le');
    return utf16.decode(new Uint8Array(units.buffer, units.byteOffset, n * 2));
  }
  // Code units straight to text (a decoder would replace a lone surrogate).
  const out: string[] = [];
  for (let i = 0; i < n; i += 8192) out.push(String.fromCharCode.apply(null, units.subarray(i, Math.min(n, i + 8192)) as unknown as number[]));
  return out.join('');
}

/** The page's side: the dictionary grown in step with the encoder, and each batch's lines. */
export class LineDecoder {
  private dict: string[] = [];

  /** The batch's lines as strings, the repeated ones sharing one string. */
  lines(batch: CodedLines): string[] {
    this.take(batch);
    return this.range(batch, 0, batch.ids.length);
  }

  /** Takes in the batch's new entries (once per batch, before its lines are read by `range`). */
  take(batch: CodedLines): void {
    if (batch.reset) this.dict = [];
    const dict = this.dict;
    for (const s of batch.fresh) dict.push(s);
  }

  /** Lines `from..to` of a batch taken in, with `extra` empty places after them. */
  range(batch: CodedLines, from: number, to: number, extra = 0): string[] {
    const dict = this.dict;
    const ids = batch.ids;
    const out = new Array<string>(to - from + extra);
    for (let i = from; i < to; i++) {
      const s = dict[ids[i]];
      if (s === undefined) throw new Error('A line of the document is missing.');
      out[i - from] = s;
    }
    for (let i = to - from; i < out.length; i++) out[i] = '';
    return out;
  }
}
