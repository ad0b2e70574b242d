// Header name field with the suggestion list: substring filter, sorted by name, description under
// each name; ArrowDown/ArrowUp, PageDown/PageUp by 5, Home, End; Enter picks, Escape closes.
import { useId, useMemo, useRef, useState } from 'react';
import HEADERS from '../../model/http-headers.json';

export interface HeaderSuggestion {
  name: string;
  description: string;
}

export const HTTP_HEADERS: readonly HeaderSuggestion[] = [...(HEADERS as HeaderSuggestion[])].sort((a, b) =>
  a.name.localeCompare(b.name, 'en', { sensitivity: 'base' }),
);

export function filterHeaderSuggestions(text: string): HeaderSuggestion[] {
  const q = text.trim().toLowerCase();
  return q ? HTTP_HEADERS.filter((h) => h.name.toLowerCase().includes(q)) : [...HTTP_HEADERS];
}

/** Next highlighted index for a key, or null when the key does not move the highlight. */
export function moveSuggestion(key: string, index: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case 'ArrowDown':
      return Math.min(count - 1, index + 1);
    case 'ArrowUp':
      return Math.max(0, index - 1);
    case 'PageDown':
      return Math.min(count - 1, index + 5);
    case 'PageUp':
      return Math.max(0, index - 5);
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}

export function HeaderKeyInput({ value, onChange, readOnly }: { value: string; onChange: (v: string) => void; readOnly?: boolean }) {
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const listId = useId();
  const list = useMemo(() => (open ? filterHeaderSuggestions(value) : []), [open, value]);
  const listRef = useRef<HTMLUListElement>(null);
  const pick = (name: string) => {
    onChange(name);
    setOpen(false);
  };
  const scrollTo = (i: number) => listRef.current?.children[i]?.scrollIntoView({ block: 'nearest' });
  return (
    <div className="header-key">
      <input
        className="kv-input"
        aria-label="Key"
        placeholder="Key"
        value={value}
        readOnly={readOnly}
        role="combobox"
        aria-expanded={open && list.length > 0}
        aria-controls={listId}
        aria-autocomplete="list"
        aria-activedescendant={open && list[active] ? `${listId}-${active}` : undefined}
        onChange={(e) => {
          onChange(e.target.value);
          setOpen(true);
          setActive(0);
        }}
        onFocus={() => setOpen(true)}
        onBlur={() => setTimeout(() => setOpen(false), 150)}
        onKeyDown={(e) => {
          if (!open && e.key === 'ArrowDown') {
            setOpen(true);
            return;
          }
          if (!open) return;
          if (e.key === 'Escape') {
            e.preventDefault();
            setOpen(false);
            return;
          }
          if (e.key === 'Enter' && list[active]) {
            e.preventDefault();
            pick(list[active].name);
            return;
          }
          const next = moveSuggestion(e.key, active, list.length);
          if (next !== null) {
            e.preventDefault();
            setActive(next);
            scrollTo(next);
          }
        }}
      />
      {open && list.length > 0 && (
        <ul ref={listRef} id={listId} role="listbox" aria-label="Header suggestions" className="header-suggestions">
          {list.map((h, i) => (
            <li
              key={h.name}
              id={`${listId}-${i}`}
              role="option"
              aria-selected={i === active}
              className={i === active ? 'active' : undefined}
              onMouseDown={(e) => {
                e.preventDefault();
                pick(h.name);
              }}
            >
              <span className="header-suggestion-name">{h.name}</span>
              <span className="header-suggestion-desc">{h.description}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
