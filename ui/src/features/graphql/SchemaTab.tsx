// The Schema tab: where a GraphQL request's schema comes from (introspection, pasted SDL, SDL file).
import { memo, useState } from 'react';
import { Button } from '../../components/Button';
import { CodeEditor } from '../../components/code-editor/CodeEditor';
import { useEndpoint } from './useEndpoint';
import { loadSchema, type SchemaMode } from './actions';

export const SDL_PLACEHOLDER = 'type Query {\n  hello: String\n}';
const MODES: { id: SchemaMode; label: string }[] = [
  { id: 'introspection', label: 'Introspection' },
  { id: 'sdl-paste', label: 'SDL Paste' },
  { id: 'sdl-url', label: 'SDL URL' },
];

type Outcome = { kind: 'idle' } | { kind: 'loading' } | { kind: 'ok' } | { kind: 'error'; message: string };

export const SchemaTab = memo(function SchemaTab({ tabId }: { tabId: string }) {
  const { typed, url } = useEndpoint(tabId);
  const [mode, setMode] = useState<SchemaMode>('introspection');
  const [sdl, setSdl] = useState('');
  const [sdlUrl, setSdlUrl] = useState('');
  const [outcome, setOutcome] = useState<Outcome>({ kind: 'idle' });
  const input = mode === 'introspection' ? typed : mode === 'sdl-paste' ? sdl : sdlUrl;
  const loading = outcome.kind === 'loading';

  const load = async () => {
    setOutcome({ kind: 'loading' });
    try {
      await loadSchema(tabId, mode, input);
      setOutcome({ kind: 'ok' });
    } catch (err) {
      setOutcome({ kind: 'error', message: (err instanceof Error && err.message) || 'Load failed' });
    }
  };

  return (
    <section role="region" className="gql-schema" aria-label="Schema Source">
      <h3 className="gql-schema-title">Schema Source</h3>
      <div role="radiogroup" aria-label="Schema Source" className="gql-schema-modes">
        {MODES.map((m) => (
          <label key={m.id} className="re-radio">
            <input type="radio" role="radio" name={`gql-schema-mode-${tabId}`} checked={mode === m.id} onChange={() => setMode(m.id)} />
            {m.label}
          </label>
        ))}
      </div>
      {mode === 'introspection' &&
        (typed.trim() ? (
          <div className="gql-schema-intro">
            <strong>Auto-introspection</strong>
            <p>Tolvek will send an introspection query to the endpoint URL above using your current auth and headers.</p>
            <code className="gql-schema-url">{url || typed}</code>
          </div>
        ) : (
          <p className="gql-schema-warn">⚠ Enter a GraphQL endpoint URL first.</p>
        ))}
      {mode === 'sdl-paste' && (
        <div className="gql-schema-sdl">
          <label className="gql-schema-label">Paste SDL schema:</label>
          <div className="gql-schema-editor">
            <CodeEditor value={sdl} onChange={setSdl} ariaLabel="Paste SDL schema:" placeholder={SDL_PLACEHOLDER} height="100%" />
          </div>
        </div>
      )}
      {mode === 'sdl-url' && (
        <label className="gql-schema-label gql-schema-urlfield">
          SDL file URL:
          <input type="text" inputMode="url" value={sdlUrl} placeholder="https://example.com/schema.graphql" onChange={(e) => setSdlUrl(e.target.value)} />
        </label>
      )}
      <div className="gql-schema-actions">
        <Button size="sm" variant="primary" disabled={loading || !input.trim()} onClick={() => void load()}>
          {loading ? 'Loading…' : 'Load Schema'}
        </Button>
        <span role="status" className={outcome.kind === 'error' ? 'gql-status-error' : 'gql-muted'}>
          {outcome.kind === 'loading' && 'Loading schema…'}
          {outcome.kind === 'ok' && 'Schema loaded successfully. Docs and autocomplete are now active.'}
          {outcome.kind === 'error' && outcome.message}
        </span>
      </div>
    </section>
  );
});
