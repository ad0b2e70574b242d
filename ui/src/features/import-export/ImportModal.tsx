import { useEffect, useMemo, useRef, useState, type DragEvent } from 'react';
import { FileUp } from 'lucide-react';
import { Dialog } from '../../components/Dialog';
import { Button } from '../../components/Button';
import { Tabs } from '../../components/Tabs';
import { notify } from '../../components/toast';
import { addLog, selectActiveWorkspaceCollections, useAppDispatch, useAppSelector } from '../../store';
import { parseCurlCommand } from './curl';
import { detectFormat, FORMATS, type ImportFormat } from './detect';
import { DEFAULT_OPENAPI_OPTIONS, type OpenApiOptions } from './importOpenApi';
import { ImportRefusal, planImport, suggestCurlName } from './runImport';
import { buildOffThread, type BuiltDocument } from './buildDocument';
import '../../components/smallDialogs.css';
import './importExport.css';

type Mode = 'upload' | 'paste';

/** The kind of an own export ("folder", "request", …), when the text is one. */
function ownKind(text: string): string | null {
  try {
    const d = JSON.parse(text);
    return d && typeof d === 'object' && typeof d.type === 'string' ? d.type : null;
  } catch {
    return null;
  }
}

function curlUrl(text: string): string {
  try {
    return parseCurlCommand(text).url;
  } catch {
    return '';
  }
}

/** Turns a pasted text or a chosen file into collections, folders or requests of the active workspace. */
export default function ImportModal({ onClose }: { onClose: () => void }) {
  const dispatch = useAppDispatch();
  const workspaceId = useAppSelector((s) => s.workspaces.activeId);
  const collections = useAppSelector(selectActiveWorkspaceCollections);
  const [mode, setMode] = useState<Mode>('upload');
  const [text, setText] = useState('');
  const [file, setFile] = useState<{ name: string; size: number } | null>(null);
  const [override, setOverride] = useState<ImportFormat | null>(null);
  const [dragging, setDragging] = useState(false);
  const [openApi, setOpenApi] = useState<OpenApiOptions>(DEFAULT_OPENAPI_OPTIONS);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [curlName, setCurlName] = useState<string | null>(null);
  const [target, setTarget] = useState('');
  const fileInput = useRef<HTMLInputElement>(null);

  const detected = useMemo(() => detectFormat(text, file?.name ?? ''), [text, file]);
  const format = override ?? detected;
  const kind = format === 'tolvek' ? ownKind(text) : null;
  const suggestedName = useMemo(() => (format === 'curl' ? suggestCurlName(curlUrl(text)) : ''), [format, text]);

  const reset = () => {
    setText('');
    setFile(null);
    setOverride(null);
    setCurlName(null);
    setTarget('');
    setOpenApi(DEFAULT_OPENAPI_OPTIONS);
  };
  const close = () => {
    reset();
    onClose();
  };

  const readFile = async (f: File) => {
    try {
      setText(await f.text());
      setFile({ name: f.name, size: f.size });
      setOverride(null);
    } catch {
      notify.error('Failed to read the file.', 5000);
    }
  };

  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setDragging(false);
    const f = e.dataTransfer.files?.[0];
    if (f) {
      setMode('upload');
      void readFile(f);
    }
  };

  const [building, setBuilding] = useState(false);
  // A dialog closed while the document was being built imports nothing.
  const open = useRef(true);
  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);
  const run = async () => {
    try {
      let built: BuiltDocument | undefined;
      if ((format === 'openapi' || format === 'postman') && text.trim()) {
        setBuilding(true);
        try {
          built = await buildOffThread({ format, text, openApi });
        } finally {
          if (open.current) setBuilding(false);
        }
        if (!open.current) return;
      }
      const plan = planImport({
        text,
        format,
        openApi,
        curlName: curlName ?? suggestedName,
        targetCollectionId: target || null,
        workspaceId,
        collections,
        built,
      });
      plan.actions.forEach((a) => dispatch(a));
      for (const w of plan.warnings) dispatch(addLog({ level: 'WARN', message: w }));
      notify.success(plan.message, 3000);
      close();
    } catch (e) {
      const message = e instanceof Error ? e.message : String(e);
      notify.error(e instanceof ImportRefusal ? message : `Import failed: ${message}`, 5000);
    }
  };

  const label = FORMATS.find((f) => f.key === format)?.label;
  const footer = (
    <div className="import-footer">
      {text && (
        <Button variant="ghost" onClick={reset}>
          Clear
        </Button>
      )}
      <span className="import-footer-gap" />
      <Button variant="ghost" onClick={close}>
        Cancel
      </Button>
      <Button variant="primary" disabled={!text.trim() || !format || building} onClick={() => void run()}>
        Import
      </Button>
    </div>
  );

  return (
    <Dialog open onClose={close} ariaLabel="Import" title="Import" closeLabel="Close import" width={620} footer={footer}>
      <div className="import-body" onDragOver={(e) => e.preventDefault()} onDrop={onDrop}>
        <p className="import-intro">Upload a file or paste content to import into your workspace</p>
        <Tabs
          ariaLabel="Import source"
          value={mode}
          onChange={(id) => setMode(id as Mode)}
          items={[
            { id: 'upload', label: 'Upload file' },
            { id: 'paste', label: 'Paste text' },
          ]}
        />
        {mode === 'upload' ? (
          <button
            type="button"
            className={`import-drop${dragging ? ' import-drop-active' : ''}`}
            onClick={() => fileInput.current?.click()}
            onDragEnter={() => setDragging(true)}
            onDragLeave={() => setDragging(false)}
          >
            <FileUp size={22} aria-hidden />
            {file ? (
              <>
                <span className="import-file-name">{file.name}</span>
                <span className="import-hint">{(file.size / 1024).toFixed(1)} KB · Click to replace</span>
              </>
            ) : (
              <>
                <span>{dragging ? 'Drop it here' : 'Drop a file or click to browse'}</span>
                <span className="import-hint">Import from cURL, Open API, Postman export or Tolvek export files.</span>
              </>
            )}
          </button>
        ) : (
          <textarea
            className="text-input import-paste"
            aria-label="Import content"
            placeholder="Paste OpenAPI spec, Postman collection JSON, cURL command, or Tolvek export…"
            value={text}
            onChange={(e) => {
              setText(e.target.value);
              setFile(null);
            }}
          />
        )}
        <input
          ref={fileInput}
          type="file"
          accept=".json,.yaml,.yml"
          hidden
          data-testid="import-file"
          onChange={(e) => {
            const f = e.target.files?.[0];
            if (f) void readFile(f);
            e.target.value = '';
          }}
        />
        {text && (
          <div className="import-format" role="group" aria-label="Format">
            <p className="import-detected" role="status">
              {format ? `${label} detected${override ? ' (overridden)' : ''}` : 'Format not detected — select manually'}
            </p>
            <div className="import-format-buttons">
              {FORMATS.map((f) => (
                <button
                  key={f.key}
                  type="button"
                  className={`import-format-button${format === f.key ? ' import-format-chosen' : ''}`}
                  aria-pressed={format === f.key}
                  onClick={() => setOverride(override === f.key || (!override && detected === f.key) ? null : f.key)}
                >
                  <span>{f.label}</span>
                  <span className="import-hint">{f.sub}</span>
                </button>
              ))}
            </div>
          </div>
        )}
        {text && format === 'openapi' && (
          <div className="import-section">
            <button type="button" className="import-section-toggle" aria-expanded={settingsOpen} onClick={() => setSettingsOpen(!settingsOpen)}>
              Import settings
            </button>
            {settingsOpen && (
              <div className="import-options">
                <label className="field-label" htmlFor="import-naming">
                  Request naming
                </label>
                <p className="spec-help">How requests are named in the collection</p>
                <select
                  id="import-naming"
                  className="text-input"
                  value={openApi.requestNaming}
                  onChange={(e) => setOpenApi({ ...openApi, requestNaming: e.target.value as OpenApiOptions['requestNaming'] })}
                >
                  <option value="url">URL path</option>
                  <option value="fallback">Summary / operationId</option>
                </select>
                <label className="field-label" htmlFor="import-folders">
                  Folder organization
                </label>
                <p className="spec-help">How requests are grouped into folders</p>
                <select
                  id="import-folders"
                  className="text-input"
                  value={openApi.folderOrganization}
                  onChange={(e) => setOpenApi({ ...openApi, folderOrganization: e.target.value as OpenApiOptions['folderOrganization'] })}
                >
                  <option value="flat">Flat list</option>
                  <option value="paths">By path segments</option>
                  <option value="tags">By tags</option>
                </select>
              </div>
            )}
          </div>
        )}
        {text && format === 'curl' && (
          <div className="import-section import-options">
            <p className="import-section-title">Request options</p>
            <label className="field-label" htmlFor="import-curl-name">
              Request name
            </label>
            <p className="spec-help">Edit before importing</p>
            <input
              id="import-curl-name"
              className="text-input"
              value={curlName ?? suggestedName}
              onChange={(e) => setCurlName(e.target.value)}
            />
            <TargetPicker help="Add to existing or create new" collections={collections} value={target} onChange={setTarget} />
          </div>
        )}
        {text && format === 'tolvek' && (kind === 'folder' || kind === 'request') && (
          <div className="import-section import-options">
            <p className="import-section-title">Import destination</p>
            <TargetPicker help={`Where to import this ${kind}`} collections={collections} value={target} onChange={setTarget} />
          </div>
        )}
      </div>
    </Dialog>
  );
}

function TargetPicker(props: { help: string; collections: { id: string; name: string }[]; value: string; onChange: (v: string) => void }) {
  return (
    <>
      <label className="field-label" htmlFor="import-target">
        Target collection
      </label>
      <p className="spec-help">{props.help}</p>
      <select id="import-target" className="text-input" value={props.value} onChange={(e) => props.onChange(e.target.value)}>
        <option value="">New collection</option>
        {props.collections.map((c) => (
          <option key={c.id} value={c.id}>
            {c.name}
          </option>
        ))}
      </select>
    </>
  );
}
