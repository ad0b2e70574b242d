import { useMemo, useState } from 'react';
import { Copy } from 'lucide-react';
import { useStore } from 'react-redux';
import { Dialog } from '../../components/Dialog';
import { Button } from '../../components/Button';
import { Switch } from '../../components/Switch';
import { CodeEditor } from '../../components/code-editor/CodeEditor';
import { notify } from '../../components/toast';
import { selectActiveEnvironment, selectCollectionIndex, useAppSelector, type RootState } from '../../store';
import { resolveInheritedAuth } from '../../model/auth';
import { generateCodeSnippets, snippetEditorLanguage, snippetValue } from './generators';
import './snippets.css';

export async function copyText(text: string, ok: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    notify.success(ok);
  } catch {
    notify.error('Failed to copy to clipboard');
  }
}

/** The "Code Snippet" dialog of a request tab: the tab's working copy in eight languages. */
export function CodeSnippetDialog({ tabId, onClose }: { tabId: string; onClose: () => void }) {
  const store = useStore<RootState>();
  const request = useAppSelector((s) => s.tabs.tabsById[tabId]?.request);
  const env = useAppSelector(selectActiveEnvironment);
  const [autoHeaders, setAutoHeaders] = useState(() => {
    const s = store.getState().settings;
    return !!(s.sendNoCacheHeader || s.sendUuidTokenHeader);
  });
  const [choice, setChoice] = useState<string | null>(null);
  const snippets = useMemo(() => {
    if (!request) return [];
    const state = store.getState();
    // An inheriting request shows the collection's auth, as a send would use it.
    const collectionId = selectCollectionIndex(state).requestToCollection.get(request.id);
    const collection = state.collections.collections.find((c) => c.id === collectionId) ?? null;
    const req = request.auth?.type === 'inherit' ? { ...request, auth: resolveInheritedAuth(request, collection) } : request;
    const settings = state.settings;
    return generateCodeSnippets({
      request: req,
      env,
      includesAutoHeader: autoHeaders,
      autoHeaderSettings: { sendNoCacheHeader: !!settings.sendNoCacheHeader, sendUuidTokenHeader: !!settings.sendUuidTokenHeader },
    });
  }, [request, env, autoHeaders, store]);
  const current = snippets.find((s) => snippetValue(s) === choice) ?? snippets[0];
  return (
    <Dialog open onClose={onClose} ariaLabel="Code Snippet" title="Code Snippet" closeLabel="Close" width={720} className="snippet-dialog">
      <div className="snippet-controls">
        <select
          aria-label="Select code snippet language"
          className="snippet-select"
          value={current ? snippetValue(current) : ''}
          onChange={(e) => setChoice(e.target.value)}
        >
          {snippets.map((s) => (
            <option key={snippetValue(s)} value={snippetValue(s)}>
              {s.language} - {s.variant}
            </option>
          ))}
        </select>
        <span className="snippet-auto">
          <Switch checked={autoHeaders} onChange={setAutoHeaders} label="Include auto-generated headers" />
          <span aria-hidden="true" onClick={() => setAutoHeaders((v) => !v)}>
            Include auto-generated headers
          </span>
        </span>
        <div className="snippet-spacer" />
        <Button
          size="sm"
          variant="secondary"
          icon={<Copy size={14} />}
          aria-label="Copy code snippet"
          disabled={!current}
          onClick={() => current && void copyText(current.code, 'Code snippet copied to clipboard')}
        >
          Copy
        </Button>
      </div>
      {current ? (
        <CodeEditor
          value={current.code}
          readOnly
          language={snippetEditorLanguage(current.language)}
          ariaLabel="Code snippet"
          className="snippet-code"
          height="420px"
        />
      ) : (
        <p className="snippet-empty" role="status">
          Code generation failed
        </p>
      )}
    </Dialog>
  );
}
