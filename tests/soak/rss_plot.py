"""The host's memory over a soak as a small self-contained SVG line chart."""

from xml.sax.saxutils import escape

WIDTH, HEIGHT = 640, 260
LEFT, RIGHT, TOP, BOTTOM = 56, 16, 28, 36


def rss_svg(samples, title):
    """`samples` are (seconds, resident MiB, anonymous MiB); both curves share the axes."""
    span = max(s[0] for s in samples) or 1
    top = max(s[1] for s in samples) * 1.15 or 1
    plot_w, plot_h = WIDTH - LEFT - RIGHT, HEIGHT - TOP - BOTTOM

    def x(seconds):
        return LEFT + plot_w * seconds / span

    def y(mib):
        return TOP + plot_h * (1 - mib / top)

    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
             f'viewBox="0 0 {WIDTH} {HEIGHT}" font-family="sans-serif" font-size="11">',
             '<rect width="100%" height="100%" fill="#fff"/>',
             f'<text x="{LEFT}" y="16" font-size="13">{escape(title)}</text>']
    for i in range(5):
        mib = top * i / 4
        parts.append(f'<line x1="{LEFT}" x2="{WIDTH - RIGHT}" y1="{y(mib):.1f}" '
                     f'y2="{y(mib):.1f}" stroke="#ddd"/>')
        parts.append(f'<text x="{LEFT - 6}" y="{y(mib) + 4:.1f}" text-anchor="end">'
                     f'{mib:.0f}</text>')
    for i in range(6):
        seconds = span * i / 5
        parts.append(f'<text x="{x(seconds):.1f}" y="{HEIGHT - BOTTOM + 16}" '
                     f'text-anchor="middle">{seconds / 60:.1f}</text>')
    parts.append(f'<text x="{LEFT + plot_w / 2}" y="{HEIGHT - 4}" text-anchor="middle">'
                 'minutes</text>')
    parts.append(f'<text x="12" y="{TOP + plot_h / 2}" text-anchor="middle" '
                 f'transform="rotate(-90 12 {TOP + plot_h / 2})">MiB</text>')
    for column, colour, label in ((1, '#1f5fa8', 'resident (VmRSS)'),
                                  (2, '#c0392b', 'anonymous (RssAnon)')):
        points = ' '.join(f'{x(s[0]):.1f},{y(s[column]):.1f}' for s in samples)
        parts.append(f'<polyline fill="none" stroke="{colour}" stroke-width="1.5" '
                     f'points="{points}"/>')
        legend_y = TOP + 14 * column
        parts.append(f'<line x1="{WIDTH - 170}" x2="{WIDTH - 150}" y1="{legend_y - 4}" '
                     f'y2="{legend_y - 4}" stroke="{colour}" stroke-width="2"/>')
        parts.append(f'<text x="{WIDTH - 145}" y="{legend_y}">{label}</text>')
    parts.append(f'<rect x="{LEFT}" y="{TOP}" width="{plot_w}" height="{plot_h}" '
                 'fill="none" stroke="#888"/>')
    parts.append('</svg>')
    return '\n'.join(parts) + '\n'
