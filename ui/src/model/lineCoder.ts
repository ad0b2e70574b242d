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

/** The page's side: the dictionary grown in step with the encoder, and each batch's lines. */
export class LineDecoder {
  private dict: string[] = [];

  /** The batch's lines as strings, the repeated ones sharing one string. */
  lines(batch: CodedLines): string[] {
    if (batch.reset) this.dict = [];
    const dict = this.dict;
    for (const s of batch.fresh) dict.push(s);
    const ids = batch.ids;
    const out = new Array<string>(ids.length);
    for (let i = 0; i < ids.length; i++) {
      const s = dict[ids[i]];
      if (s === undefined) throw new Error('A line of the document is missing.');
      out[i] = s;
    }
    return out;
  }
}
