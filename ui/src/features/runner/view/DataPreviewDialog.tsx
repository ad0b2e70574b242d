import { useState } from 'react';
import { Dialog } from '../../../components/Dialog';
import { Button } from '../../../components/Button';
import { rowHasWarning } from '../data/dataFile';
import type { DataFileParseResult } from '../types';

const PAGE = 50;

export function DataPreviewDialog({ open, onClose, data }: { open: boolean; onClose: () => void; data: DataFileParseResult | null }) {
  const [page, setPage] = useState(0);
  const rows = data?.rows ?? [];
  const headers = data?.headers ?? [];
  const pages = Math.max(1, Math.ceil(rows.length / PAGE));
  const at = Math.min(page, pages - 1);
  const warnings = data?.errors.length ?? 0;
  return (
    <Dialog open={open} onClose={onClose} ariaLabel="Data Preview" title="Data Preview" closeLabel="Close" width={760}>
      <div className="runner-preview">
        <p className="runner-muted">
          {`${rows.length} row(s) · ${headers.length} column(s)`}
          {warnings > 0 && <span className="runner-warn">{` ${warnings} warning(s)`}</span>}
        </p>
        {warnings > 0 && (
          <ul className="runner-preview-warnings" aria-label="Warnings">
            {data!.errors.map((e, i) => (
              <li key={i}>{`Line ${e.rowIndex + 1}: ${e.message}`}</li>
            ))}
          </ul>
        )}
        {headers.length === 0 ? (
          <p className="runner-muted">No data to display</p>
        ) : (
          <>
            <div className="runner-preview-scroll">
              <table className="runner-preview-table" aria-label="Data rows">
                <thead>
                  <tr>
                    <th>#</th>
                    {headers.map((h) => (
                      <th key={h}>{h}</th>
                    ))}
                  </tr>
                </thead>
                <tbody>
                  {rows.slice(at * PAGE, at * PAGE + PAGE).map((row, i) => {
                    const position = at * PAGE + i;
                    const marked = rowHasWarning(data!, position);
                    return (
                      <tr key={position} className={marked ? 'runner-row-warn' : undefined} aria-invalid={marked || undefined}>
                        <td>{position + 1}</td>
                        {headers.map((h) => (
                          <td key={h}>{row[h]}</td>
                        ))}
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            </div>
            <div className="runner-preview-pager">
              <Button size="sm" variant="ghost" disabled={at === 0} onClick={() => setPage(at - 1)}>
                Previous
              </Button>
              <span>{`Page ${at + 1} of ${pages}`}</span>
              <Button size="sm" variant="ghost" disabled={at >= pages - 1} onClick={() => setPage(at + 1)}>
                Next
              </Button>
            </div>
          </>
        )}
      </div>
    </Dialog>
  );
}
