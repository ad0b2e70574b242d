import { useEffect, useRef, useState } from 'react';
import { ChevronDown, ChevronUp, Regex, X } from 'lucide-react';
import type { EditorView } from '@codemirror/view';
import { SearchQuery, findNext, findPrevious, setSearchQuery } from '@codemirror/search';
import { IconButton } from '../../components/Button';

const COUNT_LIMIT = 10_000;

function countMatches(view: EditorView, query: SearchQuery): number {
  const cursor = query.getCursor(view.state) as Iterator<unknown>;
  let n = 0;
  while (n < COUNT_LIMIT && !cursor.next().done) n++;
  return n;
}

/** The body's search bar: searches 300 ms after typing, Enter / Shift+Enter and the arrows move. */
/** `revision` changes when the editor's text grows or is replaced, so the count is taken again. */
export function SearchBar({ view, onClose, revision }: { view: EditorView | null; onClose: () => void; revision?: unknown }) {
  const [text, setText] = useState('');
  const [regex, setRegex] = useState(false);
  const [result, setResult] = useState<{ count: number; invalid: boolean } | null>(null);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => input.current?.focus(), []);

  useEffect(() => {
    if (!view) return;
    const t = setTimeout(() => {
      const query = new SearchQuery({ search: text, regexp: regex, caseSensitive: false });
      view.dispatch({ effects: setSearchQuery.of(query) });
      if (!text) setResult(null);
      else if (!query.valid) setResult({ count: 0, invalid: true });
      else {
        setResult({ count: countMatches(view, query), invalid: false });
        findNext(view);
      }
    }, 300);
    return () => clearTimeout(t);
  }, [text, regex, view, revision]);

  useEffect(
    () => () => {
      view?.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: '' })) });
    },
    [view],
  );

  const next = () => view && findNext(view);
  const prev = () => view && findPrevious(view);

  return (
    <div className="resp-search" role="search" aria-label="Find in response">
      <input
        ref={input}
        className="resp-input"
        aria-label="Find"
        placeholder="Find"
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' || e.key === 'ArrowDown') {
            e.preventDefault();
            if (e.key === 'Enter' && e.shiftKey) prev();
            else next();
          } else if (e.key === 'ArrowUp') {
            e.preventDefault();
            prev();
          } else if (e.key === 'Escape') {
            e.preventDefault();
            e.stopPropagation();
            onClose();
          }
        }}
      />
      <IconButton size="sm" label="Toggle regex" aria-pressed={regex} icon={<Regex size={13} />} onClick={() => setRegex(!regex)} />
      <IconButton size="sm" label="Previous" icon={<ChevronUp size={13} />} onClick={prev} />
      <IconButton size="sm" label="Next" icon={<ChevronDown size={13} />} onClick={next} />
      <span className="resp-search-count" aria-live="polite">
        {result ? (result.invalid ? 'Invalid regex' : result.count === 1 ? '1 match' : `${result.count >= COUNT_LIMIT ? `${COUNT_LIMIT}+` : result.count} matches`) : ''}
      </span>
      <IconButton size="sm" label="Close search" icon={<X size={13} />} onClick={onClose} />
    </div>
  );
}
