// The toolbar's text edits: each returns the new text and the selection to keep.
export interface TextEdit {
  text: string;
  start: number;
  end: number;
}

export function wrapSelection(text: string, start: number, end: number, mark: string, fallback: string): TextEdit {
  const inner = start === end ? fallback : text.slice(start, end);
  const next = text.slice(0, start) + mark + inner + mark + text.slice(end);
  const s = start + mark.length;
  return { text: next, start: s, end: s + inner.length };
}

export function codeBlock(text: string, start: number, end: number): TextEdit {
  const inner = start === end ? 'code here' : text.slice(start, end);
  const before = text.slice(0, start);
  const lead = before === '' || before.endsWith('\n') ? '' : '\n';
  const open = lead + '```\n';
  const next = before + open + inner + '\n```' + text.slice(end);
  const s = start + open.length;
  return { text: next, start: s, end: s + inner.length };
}

export function link(text: string, start: number, end: number): TextEdit {
  const inner = start === end ? 'link text' : text.slice(start, end);
  const next = text.slice(0, start) + '[' + inner + '](url)' + text.slice(end);
  return { text: next, start: start + 1, end: start + 1 + inner.length };
}

export function insertTab(text: string, start: number, end: number): TextEdit {
  return { text: text.slice(0, start) + '  ' + text.slice(end), start: start + 2, end: start + 2 };
}
