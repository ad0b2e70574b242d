// The GraphQL query editor: status line, schema fetch, prettify, explorer column and variables.
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { EditorView } from '@codemirror/view';
import { autocompletion } from '@codemirror/autocomplete';
import { graphql as graphqlSupport, updateSchema } from 'cm6-graphql';
import { parse, print } from 'graphql';
import { ChevronDown, ChevronRight, RefreshCw, Sparkles, PanelLeft, Braces } from 'lucide-react';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { updateGraphQLQuery, updateGraphQLVariables } from '../../store';
import { CodeEditor } from '../../components/code-editor/CodeEditor';
import { Button } from '../../components/Button';
import { SplitGroup, SplitHandle, SplitPanel } from '../../components/SplitPane';
import { notify } from '../../components/toast';
import { useEndpoint } from './useEndpoint';
import { useEndpointSchema } from './schemaStore';
import { refreshSchema } from './actions';
import { Explorer } from './Explorer';

export const QUERY_PLACEHOLDER = 'query {\n  # Enter your GraphQL query here\n}';
export const VARIABLES_PLACEHOLDER = '{\n  "key": "value"\n}';

type Body = { query: string; variables: string };

function useGraphQLBody(tabId: string): Body {
  const query = useAppSelector((s) => {
    const b = s.tabs.tabsById[tabId]?.request.body;
    return b?.type === 'graphql' ? b.query : '';
  });
  const variables = useAppSelector((s) => {
    const b = s.tabs.tabsById[tabId]?.request.body;
    return b?.type === 'graphql' ? b.variables : '';
  });
  return { query, variables };
}

export function statusText(hasSchema: boolean, loading: boolean, error: string | null): string {
  if (loading) return 'Fetching schema…';
  if (error !== null) return error || 'Schema fetch failed';
  return hasSchema ? 'Schema loaded — autocomplete active' : 'No schema — autocomplete unavailable';
}

export const QueryEditor = memo(function QueryEditor({ tabId }: { tabId: string }) {
  const dispatch = useAppDispatch();
  const { query, variables } = useGraphQLBody(tabId);
  const { url } = useEndpoint(tabId);
  const { schema, status } = useEndpointSchema(url);
  const [explorer, setExplorer] = useState(false);
  const [varsOpen, setVarsOpen] = useState(() => variables.trim() !== '');
  const viewRef = useRef<EditorView | null>(null);
  // Completion and checks against the schema; the schema itself is swapped in with updateSchema.
  const extensions = useMemo(() => [...graphqlSupport(undefined, { showErrorOnInvalidSchema: false }), autocompletion()], []);

  useEffect(() => {
    if (viewRef.current) updateSchema(viewRef.current, schema ?? undefined);
  }, [schema]);
  const onView = useCallback(
    (v: EditorView | null) => {
      viewRef.current = v;
      if (v && schema) updateSchema(v, schema);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [],
  );

  const setQuery = useCallback((q: string) => dispatch(updateGraphQLQuery({ tabId, query: q })), [dispatch, tabId]);
  const setVariables = useCallback((v: string) => dispatch(updateGraphQLVariables({ tabId, variables: v })), [dispatch, tabId]);

  const prettify = () => {
    try {
      setQuery(print(parse(query)));
      notify.success('Query formatted', 3000);
    } catch (err) {
      notify.error('Invalid GraphQL: ' + (err instanceof Error ? err.message : String(err)), 5000);
    }
  };
  const formatVariables = () => {
    try {
      setVariables(JSON.stringify(JSON.parse(variables), null, 2));
      notify.success('Variables formatted', 3000);
    } catch {
      notify.error('Invalid JSON in variables', 5000);
    }
  };

  const editor = (
    <div className="gql-query-editor">
      <CodeEditor
        value={query}
        onChange={setQuery}
        ariaLabel="GraphQL query"
        placeholder={QUERY_PLACEHOLDER}
        extensions={extensions}
        foldGutter
        search
        onView={onView}
        height="100%"
      />
    </div>
  );

  return (
    <div className="gql-query">
      <div className="gql-toolbar">
        <span className={['gql-status', status.error !== null && !status.loading ? 'gql-status-error' : ''].join(' ')} role="status" aria-label="Schema status">
          {statusText(!!schema, status.loading, status.error)}
        </span>
        <Button size="sm" variant="ghost" title="Fetch / refresh schema" icon={<RefreshCw size={13} />} disabled={status.loading} onClick={() => void refreshSchema(tabId)}>
          {status.loading ? 'Fetching…' : 'Fetch Schema'}
        </Button>
        <Button size="sm" variant="ghost" icon={<Sparkles size={13} />} onClick={prettify}>
          Prettify query
        </Button>
        <Button size="sm" variant="ghost" title="Toggle schema explorer" aria-pressed={explorer} icon={<PanelLeft size={13} />} onClick={() => setExplorer((x) => !x)}>
          Explorer
        </Button>
      </div>
      <div className="gql-query-main">
        {/* The editor keeps its place in the group, so toggling the explorer never rebuilds it. */}
        <SplitGroup direction="horizontal" id={`gql-explorer-${tabId}`}>
          {explorer && (
            <SplitPanel id={`gql-explorer-col-${tabId}`} unit="px" defaultSize={220} minSize={160} maxSize={420}>
              <Explorer schema={schema} onQuery={setQuery} />
            </SplitPanel>
          )}
          {explorer && <SplitHandle label="Resize schema explorer" />}
          <SplitPanel id={`gql-editor-col-${tabId}`} defaultSize={70}>
            {editor}
          </SplitPanel>
        </SplitGroup>
      </div>
      <div className={['gql-variables', varsOpen ? 'gql-variables-open' : ''].join(' ')}>
        <div className="gql-variables-bar">
          <button type="button" className="gql-disclosure" aria-expanded={varsOpen} onClick={() => setVarsOpen((o) => !o)}>
            {varsOpen ? <ChevronDown size={13} /> : <ChevronRight size={13} />} Variables
          </button>
          {varsOpen && (
            <Button size="sm" variant="ghost" icon={<Braces size={13} />} onClick={formatVariables}>
              Format variables JSON
            </Button>
          )}
        </div>
        {varsOpen && (
          <div className="gql-variables-editor">
            <CodeEditor value={variables} onChange={setVariables} language="json" ariaLabel="GraphQL variables" placeholder={VARIABLES_PLACEHOLDER} height="100%" />
          </div>
        )}
      </div>
    </div>
  );
});
