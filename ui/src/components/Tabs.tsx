import { useRef, type KeyboardEvent, type ReactNode } from 'react';

export interface TabItem {
  id: string;
  label: ReactNode;
  badge?: ReactNode;
}

/** A strip of sub-tabs; the arrow keys, Home and End move between them. */
export function Tabs({
  items,
  value,
  onChange,
  ariaLabel,
  className,
}: {
  items: TabItem[];
  value: string;
  onChange: (id: string) => void;
  ariaLabel: string;
  className?: string;
}) {
  const refs = useRef<(HTMLButtonElement | null)[]>([]);
  const move = (e: KeyboardEvent, index: number) => {
    let next = -1;
    if (e.key === 'ArrowRight') next = (index + 1) % items.length;
    else if (e.key === 'ArrowLeft') next = (index - 1 + items.length) % items.length;
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = items.length - 1;
    if (next < 0) return;
    e.preventDefault();
    onChange(items[next]!.id);
    refs.current[next]?.focus();
  };
  return (
    <div role="tablist" aria-label={ariaLabel} className={['tabs', className].filter(Boolean).join(' ')}>
      {items.map((it, i) => {
        const selected = it.id === value;
        return (
          <button
            key={it.id}
            ref={(n) => {
              refs.current[i] = n;
            }}
            type="button"
            role="tab"
            id={`tab-${it.id}`}
            aria-selected={selected}
            tabIndex={selected ? 0 : -1}
            className={['tabs-tab', selected && 'tabs-tab-selected'].filter(Boolean).join(' ')}
            onClick={() => onChange(it.id)}
            onKeyDown={(e) => move(e, i)}
          >
            {it.label}
            {it.badge !== undefined && it.badge !== null && <span className="tabs-badge">{it.badge}</span>}
          </button>
        );
      })}
    </div>
  );
}
