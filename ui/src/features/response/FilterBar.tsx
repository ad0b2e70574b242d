import { useEffect, useMemo, useState } from 'react';
import { Button } from '../../components/Button';

/** Paths that extend `path` by one step: "." or "[" after it. */
export function childrenOf(path: string, all: readonly string[]): string[] {
  return all.filter((p) => p !== path && (p.startsWith(path + '.') || p.startsWith(path + '[')));
}

export function matchingSuggestions(query: string, all: readonly string[], limit = 8): string[] {
  const q = query.toLowerCase();
  return all.filter((p) => p.toLowerCase().includes(q)).slice(0, limit);
}

export function FilterBar({
  query,
  onQuery,
  onApply,
  onClear,
  onClose,
  suggestions,
}: {
  query: string;
  onQuery: (q: string) => void;
  onApply: (q: string) => void;
  onClear: () => void;
  onClose: () => void;
  suggestions: readonly string[];
}) {
  const [shown, setShown] = useState<string[]>([]);
  const [selected, setSelected] = useState(-1);
  const [pinned, setPinned] = useState<string[] | null>(null);

  useEffect(() => {
    if (pinned) return;
    const t = setTimeout(() => {
      setShown(query ? matchingSuggestions(query, suggestions) : []);
      setSelected(-1);
    }, 100);
    return () => clearTimeout(t);
  }, [query, suggestions, pinned]);

  const list = pinned ?? shown;
  const choose = (path: string) => {
    const kids = childrenOf(path, suggestions);
    onQuery(path);
    if (kids.length > 0) {
      setPinned(kids.slice(0, 8));
      setSelected(-1);
    } else {
      setPinned(null);
      setShown([]);
      onApply(path);
    }
  };
  const listId = useMemo(() => `jsonpath-suggestions-${Math.random().toString(36).slice(2)}`, []);

  return (
    <div className="resp-filter">
      <div className="resp-filter-row">
        <input
          className="resp-input resp-filter-input"
          aria-label="JSONPath filter"
          role="combobox"
          aria-expanded={list.length > 0}
          aria-controls={listId}
          aria-activedescendant={selected >= 0 ? `${listId}-${selected}` : undefined}
          placeholder="Filter using JSONPath e.g. $.store.*"
          value={query}
          onChange={(e) => {
            setPinned(null);
            onQuery(e.target.value);
          }}
          onKeyDown={(e) => {
            if (e.key === 'ArrowDown' && list.length) {
              e.preventDefault();
              setSelected((s) => (s + 1) % list.length);
            } else if (e.key === 'ArrowUp' && list.length) {
              e.preventDefault();
              setSelected((s) => (s <= 0 ? list.length - 1 : s - 1));
            } else if (e.key === 'Enter') {
              e.preventDefault();
              if (selected >= 0 && list[selected]) choose(list[selected]);
              else {
                setPinned(null);
                setShown([]);
                onApply(query);
              }
            } else if (e.key === 'Escape') {
              e.preventDefault();
              e.stopPropagation();
              onClose();
            }
          }}
        />
        <Button size="sm" variant="ghost" onClick={onClear}>
          Clear filters
        </Button>
      </div>
      {list.length > 0 && (
        <ul className="resp-suggestions" role="listbox" id={listId} aria-label="Path suggestions">
          {list.map((p, i) => (
            <li
              key={p}
              id={`${listId}-${i}`}
              role="option"
              aria-selected={i === selected}
              className={i === selected ? 'selected' : undefined}
              onMouseDown={(e) => {
                e.preventDefault();
                choose(p);
              }}
            >
              {p}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
