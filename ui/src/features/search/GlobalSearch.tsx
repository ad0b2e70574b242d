import { useDeferredValue, useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Search, X, Folder } from 'lucide-react';
import { Dialog } from '../../components/Dialog';
import { MethodBadge } from '../../components/MethodBadge';
import { KeyHint } from '../../components/KeyHint';
import { useAppSelector, selectActiveWorkspaceCollections } from '../../store';
import {
  buildSearchIndex,
  markMatch,
  rankSearch,
  resultCountText,
  EMPTY_QUERY_COLLECTIONS,
  SEARCH_DEBOUNCE_MS,
  type SearchResult,
} from './ranking';
import type { Collection, Request } from '../../model/types';

export const SEARCH_PLACEHOLDER = 'Search requests, collections, URLs…';

function Marked({ text, query, on }: { text: string; query: string; on: boolean }) {
  const m = on ? markMatch(text, query) : null;
  if (!m) return <>{text}</>;
  return (
    <>
      {m.before}
      <mark>{m.match}</mark>
      {m.after}
    </>
  );
}

interface Props {
  onClose: () => void;
  onOpenRequest: (request: Request) => void;
  onOpenCollection: (collection: Collection) => void;
}

type Row = { key: string; run: () => void; content: ReactNode };

/** Finds requests and collections of the active workspace by name, URL and method. */
export default function GlobalSearch({ onClose, onOpenRequest, onOpenCollection }: Props) {
  const collections = useAppSelector(selectActiveWorkspaceCollections);
  // The index follows the collections in a low-priority render.
  const deferred = useDeferredValue(collections);
  const index = useMemo(() => buildSearchIndex(deferred), [deferred]);

  const [text, setText] = useState('');
  const [query, setQuery] = useState('');
  // The selection belongs to the query it was made for: a new query starts at the top without a
  // second render.
  const [selection, setSelection] = useState<{ query: string; index: number }>({ query: '', index: 0 });
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const pending = text.trim() !== query.trim();

  useEffect(() => {
    if (text.trim() === '') {
      setQuery('');
      return;
    }
    const t = window.setTimeout(() => setQuery(text), SEARCH_DEBOUNCE_MS);
    return () => window.clearTimeout(t);
  }, [text]);

  const results: SearchResult[] = useMemo(() => rankSearch(index, query), [index, query]);
  const selected = selection.query === query ? selection.index : 0;
  const setSelected = (next: number | ((i: number) => number)) =>
    setSelection((s) => {
      const current = s.query === query ? s.index : 0;
      return { query, index: typeof next === 'function' ? next(current) : next };
    });

  const close = onClose;
  const rows: Row[] = useMemo(() => {
    if (!query.trim()) {
      return collections.slice(0, EMPTY_QUERY_COLLECTIONS).map((c) => ({
        key: `c-${c.id}`,
        run: () => {
          onOpenCollection(c);
          close();
        },
        content: (
          <>
            <Folder size={14} aria-hidden="true" className="search-row-icon" />
            <span className="search-row-name">{c.name}</span>
          </>
        ),
      }));
    }
    return results.map((r) => {
      const e = r.entry;
      if (e.kind === 'collection') {
        return {
          key: `c-${e.id}`,
          run: () => {
            onOpenCollection(e.collection);
            close();
          },
          content: (
            <>
              <Folder size={14} aria-hidden="true" className="search-row-icon" />
              <span className="search-row-name">
                <Marked text={e.name} query={query} on />
              </span>
            </>
          ),
        };
      }
      return {
        key: `r-${e.collectionId}-${e.id}`,
        run: () => {
          onOpenRequest(e.request);
          close();
        },
        content: (
          <>
            <MethodBadge method={e.method} small />
            <span className="search-row-main">
              <span className="search-row-name">
                <Marked text={e.name} query={query} on={r.field === 'name'} />
              </span>
              {e.url && (
                <span className="search-row-url">
                  <Marked text={e.url} query={query} on={r.field === 'url'} />
                </span>
              )}
            </span>
            <span className="search-row-crumb">{e.breadcrumb.join(' / ')}</span>
          </>
        ),
      };
    });
  }, [query, results, collections, onOpenCollection, onOpenRequest, close]);

  useEffect(() => {
    list.current?.querySelector<HTMLElement>(`[data-row="${selected}"]`)?.scrollIntoView({ block: 'nearest' });
  }, [selected]);

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowDown' && rows.length) {
      e.preventDefault();
      setSelected((s) => (s + 1) % rows.length);
    } else if (e.key === 'ArrowUp' && rows.length) {
      e.preventDefault();
      setSelected((s) => (s - 1 + rows.length) % rows.length);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (!pending) rows[selected]?.run();
    }
  };

  const optionId = (i: number) => `global-search-option-${i}`;
  const hasQuery = query.trim() !== '';
  return (
    <Dialog open onClose={onClose} ariaLabel="Global Search" className="global-search" width={640}>
      <div className="search-field">
        <Search size={16} aria-hidden="true" className="search-field-icon" />
        <input
          ref={input}
          autoFocus
          type="text"
          role="combobox"
          aria-expanded="true"
          aria-controls="global-search-results"
          aria-activedescendant={rows.length && !pending ? optionId(selected) : undefined}
          aria-label={SEARCH_PLACEHOLDER}
          placeholder={SEARCH_PLACEHOLDER}
          value={text}
          spellCheck={false}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onKeyDown}
        />
        {text && (
          <button
            type="button"
            className="icon-btn icon-btn-sm"
            aria-label="Clear search"
            onClick={() => {
              setText('');
              input.current?.focus();
            }}
          >
            <X size={14} aria-hidden="true" />
          </button>
        )}
        <KeyHint keys="Esc" />
      </div>
      <div className="search-results" ref={list}>
        {pending ? (
          <div className="search-skeleton" aria-busy="true" aria-label="Searching">
            <div className="skeleton-row" />
            <div className="skeleton-row" />
            <div className="skeleton-row" />
          </div>
        ) : (
          <>
            {!hasQuery && rows.length > 0 && <div className="search-section">Collections</div>}
            {hasQuery && rows.length === 0 && <div className="search-empty">No results for “{query.trim()}”</div>}
            <div role="listbox" id="global-search-results" aria-label="Search results">
              {rows.map((r, i) => (
                <div
                  key={r.key}
                  id={optionId(i)}
                  data-row={i}
                  role="option"
                  aria-selected={i === selected}
                  className={['search-row', i === selected && 'search-row-selected'].filter(Boolean).join(' ')}
                  onMouseDown={(e) => e.preventDefault()}
                  onMouseMove={() => i !== selected && setSelected(i)}
                  onClick={r.run}
                >
                  {r.content}
                </div>
              ))}
            </div>
          </>
        )}
      </div>
      {!pending && (
        <div className="search-footer">
          <span className="search-count">{resultCountText(rows.length)}</span>
          <span className="search-hints">
            <KeyHint keys="↑↓" /> navigate <KeyHint keys="↵" /> open <KeyHint keys="Esc" /> close
          </span>
        </div>
      )}
    </Dialog>
  );
}
