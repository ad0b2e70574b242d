import { memo, Suspense, useCallback, useRef, useState, type ComponentType } from 'react';
import { useAppSelector } from '../../store/hooks';
import type { BodyType, RawSubType } from '../../model/types';
import { Button } from '../../components/Button';
import { CodeEditor } from '../../components/code-editor/CodeEditor';
import { notify } from '../../components/toast';
import { formatJson } from '../../model/jsonTokens';
import type { VariableScopeValue } from '../variables';
import { EditableKeyValues } from './EditableKeyValues';
import { formatMarkup } from '../../request/compose';
import { selectBody, selectBodyType, selectFormPairs, selectRawContent, selectRawSubType } from './selectors';
import { useTabActions } from './useTabActions';


export const BODY_TYPES: readonly { type: BodyType; label: string }[] = [
  { type: 'none', label: 'none' },
  { type: 'raw', label: 'raw' },
  { type: 'form-data', label: 'form-data' },
  { type: 'x-www-form-urlencoded', label: 'x-www-form-urlencoded' },
  { type: 'binary', label: 'binary' },
  { type: 'graphql', label: 'GraphQL' },
];

const SUB_TYPES: readonly { id: RawSubType; label: string }[] = [
  { id: 'text', label: 'Text' },
  { id: 'json', label: 'JSON' },
  { id: 'html', label: 'HTML' },
  { id: 'xml', label: 'XML' },
];

const PLACEHOLDERS: Record<RawSubType, string> = {
  json: '{\n  "key": "value"\n}',
  xml: '<root>\n  <item>value</item>\n</root>',
  html: '<div>HTML body</div>',
  text: 'Enter request body',
};

/** "Auto format" of a raw body: the new text, or null when nothing can be done. */
export function autoFormat(subType: RawSubType, text: string): string | null {
  if (subType === 'json') return formatJson(text, 2);
  if (subType === 'xml' || subType === 'html') return formatMarkup(text);
  return null;
}

const RawEditor = memo(function RawEditor({ tabId }: { tabId: string }) {
  const content = useAppSelector((s) => selectRawContent(s, tabId));
  const subType = useAppSelector((s) => selectRawSubType(s, tabId));
  const [wrap, setWrap] = useState(false);
  const a = useTabActions(tabId);
  const contentRef = useRef(content);
  contentRef.current = content;
  const onChange = useCallback((v: string) => a.setRawContent(v), [a]);
  const format = () => {
    try {
      // Text that does not parse stays as it is.
      const out = autoFormat(subType, contentRef.current) ?? contentRef.current;
      if (out === contentRef.current) {
        notify.info('No changes made');
        return;
      }
      a.setRawContent(out);
      notify.success('Body formatted');
    } catch {
      notify.error('Failed to format body');
    }
  };
  return (
    <div className="re-raw">
      <div className="re-raw-bar">
        <select aria-label="Raw body type" value={subType} onChange={(e) => a.setRawSubType(e.target.value as RawSubType)}>
          {SUB_TYPES.map((t) => (
            <option key={t.id} value={t.id}>
              {t.label}
            </option>
          ))}
        </select>
        <Button variant="ghost" size="sm" onClick={() => setWrap((w) => !w)}>
          {wrap ? 'Unwrap lines' : 'Wrap lines'}
        </Button>
        {subType !== 'text' && (
          <Button variant="ghost" size="sm" onClick={format}>
            Auto format
          </Button>
        )}
      </div>
      <div className="re-raw-editor">
        <CodeEditor
          value={content}
          onChange={onChange}
          language={subType === 'text' ? 'text' : subType}
          ariaLabel="Request body"
          placeholder={PLACEHOLDERS[subType] ?? PLACEHOLDERS.text}
          lineWrapping={wrap}
          foldGutter
          search
        />
      </div>
    </div>
  );
});

function BinaryEditor({ tabId }: { tabId: string }) {
  const body = useAppSelector((s) => selectBody(s, tabId));
  const a = useTabActions(tabId);
  const input = useRef<HTMLInputElement>(null);
  const fileName = body?.type === 'binary' && body.dataBase64 ? body.fileName ?? '' : '';
  const read = (file: File | undefined) => {
    if (!file) return;
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result ?? '');
      a.setBinary(file.name, url.slice(url.indexOf(',') + 1));
    };
    reader.onerror = () => notify.error('Failed to read file');
    reader.readAsDataURL(file);
  };
  return (
    <div
      className="re-binary"
      onDragOver={(e) => e.preventDefault()}
      onDrop={(e) => {
        e.preventDefault();
        read(e.dataTransfer.files[0]);
      }}
    >
      {fileName ? (
        <>
          <span className="re-binary-name">{fileName}</span>
          <Button variant="ghost" size="sm" onClick={() => a.setBodyType('binary')}>
            Remove file
          </Button>
        </>
      ) : (
        <span className="re-muted">No file selected</span>
      )}
      <Button size="sm" onClick={() => input.current?.click()}>
        {fileName ? 'Change' : 'Select File'}
      </Button>
      <input ref={input} type="file" hidden aria-hidden="true" tabIndex={-1} onChange={(e) => read(e.target.files?.[0])} />
    </div>
  );
}

function FormPairs({ tabId, scope, label }: { tabId: string; scope: VariableScopeValue; label: string }) {
  const pairs = useAppSelector((s) => selectFormPairs(s, tabId));
  const a = useTabActions(tabId);
  return (
    <EditableKeyValues
      label={label}
      rows={pairs}
      scope={scope}
      onAdd={a.addPair}
      onUpdate={a.updatePair}
      onRemove={a.removePair}
      onReorder={a.reorderPairs}
      onBulk={a.bulkPairs}
    />
  );
}

/** The editor of a GraphQL body: the GraphQL screens' query editor, handed in by the page that shows this one. */
export type GraphQLBodyEditor = ComponentType<{ tabId: string }>;

export function BodyTab({ tabId, scope, graphqlBodyEditor: GraphQLQueryEditor }: { tabId: string; scope: VariableScopeValue; graphqlBodyEditor?: GraphQLBodyEditor }) {
  const type = useAppSelector((s) => selectBodyType(s, tabId));
  const a = useTabActions(tabId);
  return (
    <div className="re-tab-body re-body">
      <div role="radiogroup" aria-label="Body type" className="re-body-types">
        {BODY_TYPES.map((t) => (
          <label key={t.type} className="re-radio">
            <input type="radio" name={`body-type-${tabId}`} checked={type === t.type} onChange={() => a.setBodyType(t.type)} />
            {t.label}
          </label>
        ))}
      </div>
      {type === 'none' && <p className="re-muted">This request does not have a body.</p>}
      {type === 'raw' && <RawEditor tabId={tabId} />}
      {type === 'form-data' && <FormPairs tabId={tabId} scope={scope} label="Form Data" />}
      {type === 'x-www-form-urlencoded' && <FormPairs tabId={tabId} scope={scope} label="x-www-form-urlencoded" />}
      {type === 'binary' && <BinaryEditor tabId={tabId} />}
      {type === 'graphql' && GraphQLQueryEditor && (
        <Suspense fallback={null}>
          <GraphQLQueryEditor tabId={tabId} />
        </Suspense>
      )}
    </div>
  );
}
