import { useMemo } from 'react';
import { RangeSetBuilder } from '@codemirror/state';
import { Decoration, ViewPlugin, type DecorationSet, type EditorView, type ViewUpdate } from '@codemirror/view';
import { CodeEditor } from '../../components/code-editor/CodeEditor';
import { BULK_PLACEHOLDER } from '../../request/compose';

const comment = Decoration.mark({ class: 'bulk-comment' });
const key = Decoration.mark({ class: 'bulk-key' });
const sep = Decoration.mark({ class: 'bulk-sep' });
const value = Decoration.mark({ class: 'bulk-value' });

function paint(view: EditorView): DecorationSet {
  const b = new RangeSetBuilder<Decoration>();
  for (const { from, to } of view.visibleRanges) {
    for (let pos = from; pos <= to; ) {
      const line = view.state.doc.lineAt(pos);
      const text = line.text;
      const lead = text.length - text.trimStart().length;
      if (text.trimStart().startsWith('//')) {
        if (line.length) b.add(line.from, line.to, comment);
      } else if (text.trim()) {
        let at = text.indexOf('=');
        if (at < 0) at = text.indexOf(':');
        if (at < 0) b.add(line.from + lead, line.to, key);
        else {
          if (at > lead) b.add(line.from + lead, line.from + at, key);
          b.add(line.from + at, line.from + at + 1, sep);
          if (line.from + at + 1 < line.to) b.add(line.from + at + 1, line.to, value);
        }
      }
      pos = line.to + 1;
    }
  }
  return b.finish();
}

const bulkColours = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(v: EditorView) {
      this.decorations = paint(v);
    }
    update(u: ViewUpdate) {
      if (u.docChanged || u.viewportChanged) this.decorations = paint(u.view);
    }
  },
  { decorations: (v) => v.decorations },
);

/** The bulk-edit text area of a key-value table. */
export function BulkEditor({ text, onChange, label, note }: { text: string; onChange: (t: string) => void; label: string; note?: string }) {
  const extensions = useMemo(() => [bulkColours], []);
  return (
    <div className="bulk-editor">
      {note && <p className="bulk-note">{note}</p>}
      <CodeEditor value={text} onChange={onChange} ariaLabel={`${label} bulk edit`} placeholder={BULK_PLACEHOLDER} extensions={extensions} height="220px" />
    </div>
  );
}
