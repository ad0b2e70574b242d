import { wrapsLines } from './sliceDoc';
import { useMemo } from 'react';
import { Download } from 'lucide-react';
import { Button } from '../../components/Button';
import { CodeEditor } from '../../components/code-editor/CodeEditor';
import { setResponsePdfMode, useAppDispatch } from '../../store';
import type { MediaKind } from '../../workers/responseFormat';
import { base64ToBytes, bytesAsHex, bytesAsLatin1 } from './bytes';
import { downloadBase64File } from './saveResponse';

const MODES = [
  ['raw', 'Raw'],
  ['hex', 'Hex'],
  ['base64', 'Base64'],
] as const;

/** Raw, Hex and Base64 views of the bytes; a preview for images and PDFs; players for audio and video. */
export function MediaBody({
  tabId,
  kind,
  data,
  contentType,
  mode,
  wrap,
}: {
  tabId: string;
  kind: MediaKind;
  data: string;
  contentType: string;
  mode: string;
  wrap: boolean;
}) {
  const dispatch = useAppDispatch();
  const dataUrl = `data:${contentType || 'application/octet-stream'};base64,${data}`;
  const previewable = kind === 'image' || kind === 'pdf';
  const effective = previewable ? mode : mode === 'preview' ? 'hex' : mode;
  const bytes = useMemo(() => (effective === 'raw' || effective === 'hex' ? base64ToBytes(data) : null), [data, effective]);

  if (kind === 'audio')
    return (
      <div className="resp-media">
        <audio controls src={dataUrl}>
          Your browser does not support the audio element.
        </audio>
      </div>
    );
  if (kind === 'video')
    return (
      <div className="resp-media">
        <video controls src={dataUrl}>
          Your browser does not support the video element.
        </video>
      </div>
    );

  const text = !data ? 'No content' : effective === 'raw' ? bytesAsLatin1(bytes!) : effective === 'hex' ? bytesAsHex(bytes!) : data;
  const noun = kind === 'pdf' ? 'PDF' : kind === 'image' ? 'Image' : 'File';
  return (
    <div className="resp-media-body">
      <div className="resp-mode-bar" role="group" aria-label="Body view">
        {MODES.map(([id, label]) => (
          <Button key={id} size="sm" variant={effective === id ? 'primary' : 'ghost'} aria-pressed={effective === id} onClick={() => dispatch(setResponsePdfMode({ tabId, value: id }))}>
            {label}
          </Button>
        ))}
        {previewable && (
          <Button size="sm" variant={effective === 'preview' ? 'primary' : 'ghost'} aria-pressed={effective === 'preview'} onClick={() => dispatch(setResponsePdfMode({ tabId, value: 'preview' }))}>
            {`Preview ${noun}`}
          </Button>
        )}
        <Button size="sm" variant="ghost" icon={<Download size={13} />} onClick={() => downloadBase64File({ base64: data, contentType })}>
          {`Download ${noun}`}
        </Button>
      </div>
      {effective === 'preview' && kind === 'image' ? (
        <div className="resp-media">{data ? <img src={dataUrl} alt="Response image" /> : 'No image content'}</div>
      ) : effective === 'preview' && kind === 'pdf' ? (
        <div className="resp-media resp-pdf">
          {data ? <iframe title="PDF preview" src={`${dataUrl}#toolbar=0&navpanes=0&scrollbar=0`} /> : 'No PDF content'}
        </div>
      ) : (
        <CodeEditor value={text} readOnly ariaLabel="Response body" language="text" lineWrapping={wrapsLines(wrap, text.length)} height="100%" className="resp-editor" />
      )}
    </div>
  );
}
