import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Bold, Code, Eye, Italic, Link, SquareCode } from 'lucide-react';
import { IconButton, Button } from '../../components/Button';
import { isMacPlatform } from '../shortcuts';
import { MarkdownView } from './MarkdownView';
import { codeBlock, insertTab, link, wrapSelection, type TextEdit } from './markdownEdits';

export const DEFAULT_DESCRIPTION_PLACEHOLDER = 'Add a description… (supports **markdown**)';
const MIN_HEIGHT = 96;

/**
 * A Markdown description: rendered until clicked, then a text area with a small toolbar.
 * `onChange` runs when the text is saved (Ctrl/Cmd+Enter or "Save"); Escape or "Discard" restores it.
 */
export function MarkdownEditor({
  value,
  onChange,
  placeholder = DEFAULT_DESCRIPTION_PLACEHOLDER,
  label = 'Description',
}: {
  value: string;
  onChange: (v: string) => void;
  placeholder?: string;
  label?: string;
}) {
  const mac = isMacPlatform();
  const mod = mac ? '⌘' : 'Ctrl+';
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(value);
  const [preview, setPreview] = useState(false);
  const area = useRef<HTMLTextAreaElement>(null);
  const pendingSelection = useRef<{ start: number; end: number } | null>(null);

  useEffect(() => {
    if (!editing) setDraft(value);
  }, [value, editing]);

  // The text area grows with its text.
  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = Math.max(MIN_HEIGHT, el.scrollHeight) + 'px';
    const sel = pendingSelection.current;
    if (sel) {
      el.focus();
      el.setSelectionRange(sel.start, sel.end);
      pendingSelection.current = null;
    }
  }, [draft, editing, preview]);

  const start = () => {
    setDraft(value);
    setPreview(false);
    setEditing(true);
    pendingSelection.current = { start: value.length, end: value.length };
  };
  const save = () => {
    onChange(draft);
    setEditing(false);
  };
  const discard = () => {
    setDraft(value);
    setEditing(false);
  };
  const apply = (edit: (t: string, s: number, e: number) => TextEdit) => {
    const el = area.current;
    const s = el?.selectionStart ?? draft.length;
    const e = el?.selectionEnd ?? draft.length;
    const out = edit(draft, s, e);
    pendingSelection.current = { start: out.start, end: out.end };
    setDraft(out.text);
  };
  const bold = (t: string, s: number, e: number) => wrapSelection(t, s, e, '**', 'bold text');
  const italic = (t: string, s: number, e: number) => wrapSelection(t, s, e, '_', 'italic text');

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    const modKey = mac ? e.metaKey : e.ctrlKey;
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      discard();
    } else if (e.key === 'Enter' && modKey) {
      e.preventDefault();
      e.stopPropagation();
      save();
    } else if (e.key === 'Tab' && !e.shiftKey && !modKey && !e.altKey) {
      e.preventDefault();
      apply(insertTab);
    } else if (modKey && !e.shiftKey && !e.altKey && (e.key === 'b' || e.key === 'i')) {
      e.preventDefault();
      e.stopPropagation();
      apply(e.key === 'b' ? bold : italic);
    }
  };

  if (!editing) {
    return (
      <div
        className="md-editor md-editor-view"
        role="button"
        tabIndex={0}
        aria-label={`Edit ${label.toLowerCase()}`}
        onClick={(e) => {
          // A link inside opens; it does not start editing.
          if ((e.target as HTMLElement).closest('a')) return;
          start();
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            start();
          }
        }}
      >
        {value.trim() ? <MarkdownView text={value} /> : <p className="md-placeholder">{placeholder}</p>}
      </div>
    );
  }
  return (
    <div className="md-editor md-editor-editing">
      <div className="md-toolbar" role="toolbar" aria-label="Formatting">
        <IconButton size="sm" label={`Bold (${mod}B)`} tooltip={`Bold (${mod}B)`} icon={<Bold size={14} />} disabled={preview} onClick={() => apply(bold)} />
        <IconButton size="sm" label={`Italic (${mod}I)`} tooltip={`Italic (${mod}I)`} icon={<Italic size={14} />} disabled={preview} onClick={() => apply(italic)} />
        <IconButton size="sm" label="Inline code" tooltip="Inline code" icon={<Code size={14} />} disabled={preview} onClick={() => apply((t, s, e) => wrapSelection(t, s, e, '`', 'code'))} />
        <IconButton size="sm" label="Code block" tooltip="Code block" icon={<SquareCode size={14} />} disabled={preview} onClick={() => apply(codeBlock)} />
        <IconButton size="sm" label="Link" tooltip="Link" icon={<Link size={14} />} disabled={preview} onClick={() => apply(link)} />
        <div className="md-toolbar-spacer" />
        <Button size="sm" variant="ghost" icon={<Eye size={14} />} onClick={() => setPreview((p) => !p)}>
          {preview ? 'Back to editor' : 'Preview'}
        </Button>
      </div>
      {preview ? (
        <div className="md-preview">{draft.trim() ? <MarkdownView text={draft} /> : <p className="md-placeholder">Nothing to preview.</p>}</div>
      ) : (
        <textarea
          ref={area}
          className="md-textarea"
          aria-label={label}
          placeholder={placeholder}
          value={draft}
          onChange={(e) => setDraft(e.target.value)}
          onKeyDown={onKeyDown}
        />
      )}
      <div className="md-actions">
        <Button size="sm" variant="ghost" onClick={discard}>
          Discard (Esc)
        </Button>
        <Button size="sm" variant="primary" onClick={save}>
          {`Save (${mac ? '⌘' : 'Ctrl+'}↵)`}
        </Button>
      </div>
    </div>
  );
}
