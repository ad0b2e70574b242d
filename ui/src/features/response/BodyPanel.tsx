import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { Copy, Filter, Save, Search, WrapText } from 'lucide-react';
import type { EditorView } from '@codemirror/view';
import { highlightSelectionMatches, search } from '@codemirror/search';
import { Button } from '../../components/Button';
import { notify } from '../../components/toast';
import {
  setResponseFilterQuery,
  setResponseFilterVisible,
  setResponseShowSearch,
  setResponseWrapLines,
  useAppDispatch,
  type ResponseView,
} from '../../store';
import {
  detectLanguage,
  detectMediaKind,
  formatBody,
  formatLanguage,
  formatsInWorker,
  getContentType,
} from '../../workers/responseFormat';
import { responseFormatter } from '../../workers/responseFormatter';
import { isBase64Body, isStoredBody, type NormalizedResponse } from '../../request/responseTypes';
import { FilterBar } from './FilterBar';
import { SearchBar } from './SearchBar';
import { MediaBody } from './MediaBody';
import { GraphQLErrors, graphQLErrorsOf } from './GraphQLErrors';
import type { Text } from '@codemirror/state';
import { LOAD_CAP_BYTES, loadStoredBody, previewBanner, previewText, type ReadSlice } from './largeBody';
import { loadWholeBody } from './loadWhole';
import { saveResponse } from './saveResponse';
import { BodyEditor } from './BodyEditor';
import { LARGE_TEXT, wrapsLines } from './sliceDoc';
import { desktopAPI } from '../../bridge/desktopApi';

/** Characters of a large JSON text formatted first, for the first screen. */
const FIRST_SCREEN_CHARS = 64 * 1024;

type DesktopReads = {
  artifactReadSlice(a: { artifactId: string; start: number; end: number; encoding: string }): Promise<{ data?: string; body?: string; done?: boolean; length?: number }>;
  artifactRead(o: { artifactId: string; encoding?: string }): Promise<{ data?: string; body?: string; isBase64?: boolean }>;
};

const reads = (): DesktopReads => desktopAPI as unknown as DesktopReads;
const readSlice: ReadSlice = (args) => reads().artifactReadSlice(args);

const editorLanguage = (lang: string) => (lang === 'js' ? 'javascript' : lang === 'json' || lang === 'xml' || lang === 'html' ? lang : 'text');

export function BodyPanel({
  tabId,
  response,
  view,
  hiddenRef,
  onArtifactBodyLoaded,
}: {
  tabId: string;
  response: NormalizedResponse;
  view: ResponseView;
  /**
   * True while the pane is kept mounted behind a running send: a body load in progress stops. Read when
   * needed, so hiding and showing the pane does not redraw the panel.
   */
  hiddenRef?: { readonly current: boolean };
  onArtifactBodyLoaded?: (body: unknown) => void;
}) {
  const dispatch = useAppDispatch();
  const headers = response.headers ?? {};
  const raw = response.body;
  const stored = isStoredBody(raw) ? raw : null;
  // `doc`: the formatted document of a stored body, made while its slices were loading.
  const [loaded, setLoaded] = useState<{ body: unknown; doc?: Text } | null>(null);
  const [progress, setProgress] = useState<number | null>(null);
  const [artifactError, setArtifactError] = useState<string | null>(null);
  const [workerText, setWorkerText] = useState<string | null>(null);
  // The formatted start of a large text, shown while the worker formats the whole text.
  const [firstScreen, setFirstScreen] = useState<string | null>(null);
  const [formatting, setFormatting] = useState(false);
  const [filterResult, setFilterResult] = useState<string | null>(null);
  const [suggestions, setSuggestions] = useState<string[]>([]);
  // A new payload drops the loaded body, the formatted text and the filter result; the panel itself
  // stays, so its editor is reused.
  const [payload, setPayload] = useState({ status: response.status, headers: response.headers, body: raw });
  if (payload.status !== response.status || payload.headers !== response.headers || payload.body !== raw) {
    setPayload({ status: response.status, headers: response.headers, body: raw });
    setLoaded(null);
    setProgress(null);
    setArtifactError(null);
    setWorkerText(null);
    setFirstScreen(null);
    setFormatting(false);
    setFilterResult(null);
    setSuggestions([]);
  }
  const current = useRef(payload);
  current.current = payload;
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  // A runner body kept in the store is read whole when the Body tab opens.
  useEffect(() => {
    if (!stored || stored.truncated) return;
    let live = true;
    reads()
      .artifactRead({ artifactId: stored.artifactId })
      .then((r) => {
        if (!live) return;
        const text = r.data ?? r.body ?? '';
        let body: unknown = text;
        if (r.isBase64) body = { type: 'base64', data: text };
        else {
          try {
            body = JSON.parse(text);
          } catch {
            body = text;
          }
        }
        setLoaded({ body });
        onArtifactBodyLoaded?.(body);
      })
      .catch((err) => live && setArtifactError(`Failed to read artifact: ${err instanceof Error ? err.message : String(err)}`));
    return () => {
      live = false;
    };
  }, [stored, onArtifactBodyLoaded]);

  const loadFull = useCallback(async () => {
    if (!stored?.truncated) return;
    const mine = current.current;
    const live = () => alive.current && current.current === mine;
    setProgress(0);
    try {
      const r = await loadWholeBody({
        artifactId: stored.artifactId,
        fullSize: stored.fullSize ?? 0,
        headers,
        readSlice,
        formatStream: (h, capped, lines) => responseFormatter().formatStream(h, capped, lines),
        onProgress: (p) => live() && setProgress(p),
        cancelled: () => !live() || !!hiddenRef?.current,
      });
      if (r.status === 'done' && live()) setLoaded(r.doc ? { body: '', doc: r.doc } : { body: r.text });
    } catch (err) {
      if (live()) notify.error(`Failed to load response: ${err instanceof Error ? err.message : String(err)}`);
    } finally {
      if (live()) setProgress(null);
    }
  }, [stored, headers, hiddenRef]);

  const body = loaded ? loaded.body : stored ? null : raw;
  const contentType = getContentType(headers);
  const media = detectMediaKind(contentType);
  const asBytes = isBase64Body(body);
  const language = detectLanguage(contentType, body);

  // Formatting: large bodies in the worker, the rest at once in the page.
  const prebuilt = loaded?.doc;
  // A document made while loading stands for the body (it is the body's JSON re-indented, or the text
  // itself): its text is made only when a filter needs the whole body.
  const docText = useRef<{ doc: Text; text: string } | null>(null);
  const wholeBody = (): unknown => {
    if (!prebuilt) return body;
    if (docText.current?.doc !== prebuilt) docText.current = { doc: prebuilt, text: prebuilt.toString() };
    return docText.current.text;
  };
  const inWorker = !prebuilt && !asBytes && body !== null && body !== undefined && formatsInWorker(headers, body);
  const inPage = useMemo(
    () => (prebuilt || asBytes || inWorker || body === null || body === undefined ? null : formatBody(headers, body)),
    [prebuilt, asBytes, inWorker, body, headers],
  );
  const formatInWorker = useCallback(() => {
    let live = true;
    setFormatting(true);
    if (typeof body === 'string' && body.length >= LARGE_TEXT && formatLanguage(headers, body) === 'json') {
      responseFormatter()
        .firstScreen(headers, body.slice(0, FIRST_SCREEN_CHARS))
        .then((t) => live && t && setFirstScreen((s) => s ?? t))
        .catch(() => undefined);
    }
    responseFormatter()
      .format(headers, body)
      .then((t) => live && setWorkerText(t ?? ''))
      .catch(() => live && setWorkerText(formatBody(headers, body) ?? ''))
      .finally(() => live && setFormatting(false));
    return () => {
      live = false;
    };
  }, [headers, body]);
  useEffect(() => {
    // Only what is set is cleared: setting the same empty value again would still cost a commit.
    if (workerText !== null) setWorkerText(null);
    if (firstScreen !== null) setFirstScreen(null);
    if (inWorker) return formatInWorker();
  }, [inWorker, formatInWorker]); // eslint-disable-line react-hooks/exhaustive-deps

  const bodyText = stored && !loaded ? (stored.truncated ? previewText(stored.preview ?? '', stored.fullSize ?? 0) : '') : inWorker ? (workerText ?? firstScreen) : inPage;

  // JSONPath filter (JSON bodies only).
  const filterable = !asBytes && (language === 'json' || (typeof body === 'string' && /^\s*[[{]/.test(prebuilt ? prebuilt.sliceString(0, 64) : body.slice(0, 64))));
  useEffect(() => {
    if (!view.filterVisible || !filterable || body === null || body === undefined) return;
    let live = true;
    responseFormatter()
      .suggestions(wholeBody())
      .then((s) => live && setSuggestions(s))
      .catch(() => live && setSuggestions([]));
    return () => {
      live = false;
    };
  }, [view.filterVisible, filterable, body, prebuilt]); // eslint-disable-line react-hooks/exhaustive-deps
  const applyFilter = (path: string) => {
    const mine = current.current;
    const live = () => alive.current && current.current === mine;
    responseFormatter()
      .jsonpath(wholeBody(), path)
      .then((t) => live() && setFilterResult(t))
      .catch(() => live() && setFilterResult(''));
  };
  const closeFilter = () => dispatch(setResponseFilterVisible({ tabId, value: false }));
  const clearFilter = () => {
    dispatch(setResponseFilterQuery({ tabId, value: '' }));
    setFilterResult(null);
    closeFilter();
  };

  const [editorView, setEditorView] = useState<EditorView | null>(null);
  const [docRevision, setDocRevision] = useState(0);
  const extensions = useMemo(() => [search(), highlightSelectionMatches()], []);
  const openSearch = () => {
    dispatch(setResponseFilterVisible({ tabId, value: false }));
    dispatch(setResponseShowSearch({ tabId, value: true }));
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if ((e.ctrlKey || e.metaKey) && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'f') {
      e.preventDefault();
      e.stopPropagation();
      openSearch();
    }
  };

  const filtered = view.filterVisible && filterResult !== null;
  const shown = filtered ? filterResult : bodyText ?? '';
  // The loaded document, when shown, is the text: made into one string only when copied or saved.
  const shownDoc = !filtered && prebuilt ? prebuilt : undefined;
  const shownText = () => (shownDoc ? shownDoc.toString() : shown);
  const shownLength = shownDoc ? shownDoc.length : shown.length;

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(shownText());
      notify.success('Response copied to clipboard');
    } catch {
      notify.error('Failed to copy response');
    }
  };
  const save = async () => {
    if (stored?.truncated && !loaded) {
      // Never save the preview as if it were the body.
      if ((stored.fullSize ?? 0) > LOAD_CAP_BYTES) return notify.error('This response is too large to save from the window.');
      try {
        const r = await loadStoredBody({ artifactId: stored.artifactId, fullSize: stored.fullSize ?? 0, readSlice });
        if (r.status === 'done') await saveResponse({ content: r.text, headers, body: r.text });
      } catch (err) {
        notify.error(`Failed to load response: ${err instanceof Error ? err.message : String(err)}`);
      }
      return;
    }
    if (asBytes) return saveResponse({ content: (body as { data: string }).data, headers, body, isBase64: true });
    return saveResponse({ content: shownText(), headers, body });
  };

  const gqlErrors = graphQLErrorsOf(body);

  if (artifactError) return <div className="resp-panel resp-error-text">{artifactError}</div>;
  if (stored && !stored.truncated && !loaded) return <div className="resp-panel resp-empty">Loading response body...</div>;

  return (
    <div className="resp-body" onKeyDown={onKeyDown}>
      <div className="resp-body-tools" role="toolbar" aria-label="Body tools">
        {filterable && (
          <Button
            size="sm"
            variant="ghost"
            icon={<Filter size={13} />}
            aria-pressed={view.filterVisible}
            onClick={() => {
              if (view.filterVisible) closeFilter();
              else {
                dispatch(setResponseShowSearch({ tabId, value: false }));
                dispatch(setResponseFilterVisible({ tabId, value: true }));
              }
            }}
          >
            {view.filterVisible ? 'Hide filter' : 'Show filter (JSONPath)'}
          </Button>
        )}
        <Button
          size="sm"
          variant="ghost"
          icon={<WrapText size={13} />}
          disabled={!asBytes && !wrapsLines(true, shownLength)}
          title={!asBytes && !wrapsLines(true, shownLength) ? 'Lines are not wrapped in bodies over 1 MB' : undefined}
          onClick={() => dispatch(setResponseWrapLines({ tabId, value: !view.wrapLines }))}
        >
          {view.wrapLines && (asBytes || wrapsLines(true, shownLength)) ? 'Unwrap lines' : 'Wrap lines'}
        </Button>
        {!asBytes && (
          <Button size="sm" variant="ghost" icon={<Search size={13} />} onClick={openSearch}>
            Find (Ctrl+F)
          </Button>
        )}
        {!asBytes && body !== null && body !== undefined && (
          <Button size="sm" variant="ghost" onClick={() => (!prebuilt && (inWorker || typeof body === 'string') ? formatInWorker() : undefined)}>
            Format
          </Button>
        )}
        <span className="resp-spacer" />
        {!asBytes && (
          <Button size="sm" variant="ghost" icon={<Copy size={13} />} onClick={copy}>
            Copy
          </Button>
        )}
        <Button size="sm" variant="ghost" icon={<Save size={13} />} onClick={save}>
          Save
        </Button>
      </div>
      {gqlErrors.length > 0 && <GraphQLErrors errors={gqlErrors} />}
      {stored?.truncated && !loaded && (
        <div className="resp-banner" role="status">
          <span>{previewBanner(stored.fullSize ?? 0, stored.preview ?? '')}</span>
          <Button size="sm" variant="primary" disabled={progress !== null} onClick={loadFull}>
            {progress !== null ? `${progress}%` : 'Load full response'}
          </Button>
          {progress !== null && (
            <progress className="resp-progress" max={100} value={progress} aria-label="Loading response">
              {progress}%
            </progress>
          )}
        </div>
      )}
      {view.filterVisible && filterable && (
        <FilterBar
          query={view.filterQuery}
          onQuery={(q) => dispatch(setResponseFilterQuery({ tabId, value: q }))}
          onApply={applyFilter}
          onClear={clearFilter}
          onClose={closeFilter}
          suggestions={suggestions}
        />
      )}
      {view.showSearch && !asBytes && <SearchBar view={editorView} revision={docRevision} onClose={() => dispatch(setResponseShowSearch({ tabId, value: false }))} />}
      {asBytes ? (
        <MediaBody tabId={tabId} kind={media} data={(body as { data: string }).data} contentType={contentType} mode={view.pdfMode} wrap={view.wrapLines} />
      ) : (
        <>
          {formatting && workerText === null && (
            <div className="resp-panel resp-empty" role="status">
              Formatting response...
            </div>
          )}
          <BodyEditor
            text={shown}
            doc={shownDoc}
            hidden={formatting && workerText === null && firstScreen === null}
            language={view.filterVisible && filterResult !== null ? 'json' : (editorLanguage(language) as 'json')}
            wrap={view.wrapLines}
            extensions={extensions}
            onView={setEditorView}
            onWholeText={() => setDocRevision((r) => r + 1)}
          />
        </>
      )}
    </div>
  );
}
