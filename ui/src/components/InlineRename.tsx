import { useRef, useState, type KeyboardEvent } from 'react';
import { Button } from './Button';

interface Props {
  /** The text the field starts with. */
  value: string;
  /** Accessible name of the field. */
  ariaLabel: string;
  className?: string;
  /** Called once: with the typed text (Enter, Save, leaving the field) or null (Escape, Cancel). */
  onDone: (text: string | null) => void;
}

/**
 * The state of a rename field: its text, and `finish`/`onKeyDown` that settle it once (Enter saves,
 * Escape cancels without reaching the dialogs behind); `onDone` gets the text or null.
 */
export function useRenameField(value: string, onDone: (text: string | null) => void) {
  const [text, setText] = useState(value);
  const settled = useRef(false);
  const finish = (save: boolean) => {
    if (settled.current) return;
    settled.current = true;
    onDone(save ? text : null);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      finish(true);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      finish(false);
    }
  };
  return { text, setText, finish, onKeyDown };
}

/** A name field with Save and Cancel in place of a title; the caller decides what a text means. */
export function InlineRename({ value, ariaLabel, className, onDone }: Props) {
  const { text, setText, finish, onKeyDown } = useRenameField(value, onDone);
  return (
    <span
      className={className}
      onBlur={(e) => {
        // Leaving the field saves; moving to its own Save/Cancel buttons does not.
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) finish(true);
      }}
    >
      <input autoFocus aria-label={ariaLabel} value={text} onChange={(e) => setText(e.target.value)} onKeyDown={onKeyDown} />
      <Button size="sm" variant="primary" onMouseDown={(e) => e.preventDefault()} onClick={() => finish(true)}>
        Save
      </Button>
      <Button size="sm" variant="ghost" onMouseDown={(e) => e.preventDefault()} onClick={() => finish(false)}>
        Cancel
      </Button>
    </span>
  );
}
