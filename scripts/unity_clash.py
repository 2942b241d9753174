#!/usr/bin/env python3
"""Lists functions that two sources of one unity batch both define file-locally (in an anonymous namespace or
static). Other clashes stop the compiler; two such functions with different parameters compile, and a call in
the later source may then pick the earlier source's function. Exits 1 when it finds any.
usage: unity_clash.py [--all] <unity folder>...   (--all: every file-local name, types and constants too)"""
import re, sys, os, glob, collections

def strip(code):
    out=[]; i=0; n=len(code)
    while i<n:
        c=code[i]
        if code.startswith('//',i):
            j=code.find('\n',i); i = n if j<0 else j; continue
        if code.startswith('/*',i):
            j=code.find('*/',i+2); i = n if j<0 else j+2; out.append(' '); continue
        if c=='R' and code.startswith('R"',i):
            m=re.match(r'R"([^(]*)\(',code[i:])
            if m:
                end=code.find(')'+m.group(1)+'"',i)
                out.append('""'); i=end+len(m.group(1))+2; continue
        if c in '"\'':
            j=i+1
            while j<n and code[j]!=c:
                if code[j]=='\\': j+=1
                j+=1
            out.append(c+c); i=j+1; continue
        if c=='#':
            # preprocessor line (with continuations)
            j=i
            while True:
                k=code.find('\n',j)
                if k<0: k=n; break
                if code[k-1]=='\\': j=k+1; continue
                break
            i=k; continue
        out.append(c); i+=1
    return ''.join(out)

all_re = re.compile(r'''(?:^|[;{}])\s*(?:template\s*<[^{;]*?>\s*)?(?:(?:static|inline|constexpr|const|constinit|thread_local|\[\[nodiscard\]\]|\[\[maybe_unused\]\])\s+)*
   (?:(?:struct|class|enum\s+class|enum|union)\s+(\w+)
   |using\s+(\w+)\s*=
   |[\w:<>,\s\*&]+?[\s\*&](\w+)\s*(?:\(|=|\{|\[|;)
   )''', re.X|re.S)
ALL = '--all' in sys.argv
decl_re = re.compile(r'''(?:^|[;{}])\s*(?:template\s*<[^{;]*?>\s*)?(?:(?:static|inline|constexpr|\[\[nodiscard\]\]|\[\[maybe_unused\]\])\s+)*
   [\w:<>,\s\*&]+?[\s\*&](\w+)\s*\(''', re.X|re.S)

def local_names(path):
    code=strip(open(path,encoding='utf-8',errors='replace').read())
    names=set()
    # regions of anonymous namespaces (top level of them)
    depth=0; anon_depths=[]; stack=[]; i=0
    segs=[]  # (start,end) text at top level of an anon namespace
    cur=None
    for m in re.finditer(r'namespace\s*\{|\{|\}', code):
        tok=m.group(0)
        if tok.startswith('namespace'):
            stack.append('anon')
            if cur is None and 'anon' not in stack[:-1]:
                cur=m.end()
        elif tok=='{':
            # named namespace?
            pre=code[max(0,m.start()-200):m.start()]
            if re.search(r'namespace\s+[\w:]+\s*$',pre): stack.append('ns')
            else: stack.append('blk')
        else:
            if not stack: continue
            kind=stack.pop()
            if kind=='anon' and 'anon' not in stack and cur is not None:
                segs.append((cur,m.start())); cur=None
    for a,b in segs:
        body=code[a:b]
        # blank nested blocks so only the namespace's top level remains
        flat=[]; d=0
        for ch in body:
            if ch=='{':
                if d==0: flat.append('{')
                d+=1; continue
            if ch=='}':
                d-=1
                if d==0: flat.append('}')
                continue
            if d==0: flat.append(ch)
        flat=''.join(flat)
        flat=re.sub(r'\([^()]*(\([^()]*\))*[^()]*\)', '()', flat)
        for m in (all_re if ALL else decl_re).finditer(flat):
            name = next((g for g in m.groups() if g), None)
            if name and not name.isupper() and name not in ('operator','return','else','if','const','override','noexcept','final'):
                names.add(name)
    # static functions at namespace scope outside anonymous namespaces
    for m in re.finditer(r'(?m)^static\s+[\w:<>,\s\*&]+?[\s\*&](\w+)\s*\(', code):
        names.add(m.group(1))
    return names

def main():
    unity_dirs=[a for a in sys.argv[1:] if a != '--all']
    clashes=0
    for ud in unity_dirs:
        for uf in sorted(glob.glob(os.path.join(ud,'unity_*.cpp')), key=lambda p:int(re.findall(r'\d+',os.path.basename(p))[0])):
            files=[os.path.normpath(os.path.join(ud,l.split('"')[1])) for l in open(uf) if l.startswith('#include')]
            seen=collections.defaultdict(list)
            for f in files:
                for nm in local_names(f): seen[nm].append(f)
            for nm,fs in sorted(seen.items()):
                if len(fs)>1:
                    clashes+=1
                    print(f'{os.path.basename(uf)}: {nm}: '+' '.join(os.path.relpath(f) for f in fs))
    print(f'{clashes} clashes', file=sys.stderr)
    return 1 if clashes else 0
sys.exit(main())
